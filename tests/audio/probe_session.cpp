/*
 * Runs an engine probe as a child process and turns its text output into values that tests can
 * wait on and compare. A session starts the probe with its own configuration directory, then reads
 * its output line by line, keeping the newest parsed status; the waiting methods test that status
 * before they read on. Commands go the other way as plain lines, and the log is read from the
 * configuration directory, so it can be examined only while that directory exists. Server
 * snapshots are taken through the rig's queries, independently of any session.
 */
#include "tests/audio/probe_session.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace probe {
namespace {

// The steady clock keeps deadlines right even if the system time is changed during a test.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A variable that is set but empty counts as unset; otherwise the directories would be created
// directly under "/".
std::string temp_root() {
    const char* d = getenv("ORVL_TEST_RUN_DIR");
    return d && *d ? d : "/tmp";
}

}  // namespace

// A missing key and an empty value both give "", so callers that must tell them apart have to look
// in f.
std::string Status::get(const std::string& key) const {
    auto it = f.find(key);
    return it == f.end() ? std::string() : it->second;
}

int Status::state() const {
    return f.count("state") ? std::stoi(get("state")) : -1;
}

// Splits a line into key=value words. The description may contain blanks, so it is cut off first
// and must be the last field: "status state=1 active=1 output_desc=USB Audio" yields "USB Audio"
// whole, and only the rest is split at blanks. *out is written only on success.
bool parse(const std::string& line, Status* out) {
    if (line.rfind("status ", 0) != 0) return false;
    Status s;
    size_t desc = line.find(" output_desc=");
    std::string head = desc == std::string::npos ? line : line.substr(0, desc);
    if (desc != std::string::npos) s.f["output_desc"] = line.substr(desc + 13);
    std::istringstream in(head.substr(7));
    std::string word;
    while (in >> word) {
        size_t eq = word.find('=');
        if (eq != std::string::npos) s.f[word.substr(0, eq)] = word.substr(eq + 1);
    }
    // A field with an empty value leaves "key=" alone; make sure it exists.
    for (const char* k : {"follow", "output"})
        if (!s.f.count(k)) s.f[k] = "";
    *out = s;
    return true;
}

// Module and stream indices are part of the entries, so a module that was unloaded and loaded
// again with the same arguments still shows up as a difference. The parts come from separate
// queries, so the server should be at rest when this is called.
ServerState server_state() {
    ServerState st;
    st.default_sink = rig::default_sink();
    for (const rig::Sink& s : rig::sinks()) st.sinks.push_back(s.name);
    for (const rig::Module& m : rig::modules())
        st.modules.push_back(std::to_string(m.index) + " " + m.name + " " + m.args);
    for (const rig::SinkInput& in : rig::sink_inputs())
        st.inputs.push_back(std::to_string(in.index) + " " + in.sink_name + " " + in.app_name);
    return st;
}

std::string describe(const ServerState& s) {
    std::string out = "default=" + s.default_sink + "\nsinks:";
    for (const auto& x : s.sinks) out += " " + x;
    out += "\nmodules:\n";
    for (const auto& x : s.modules) out += "  " + x + "\n";
    out += "inputs:\n";
    for (const auto& x : s.inputs) out += "  " + x + "\n";
    return out;
}

Session::Session() = default;

Session::~Session() {
    // SIGTERM leaves the probe the chance to end in order. Waiting for it before the directory is
    // removed keeps it from writing there during the removal.
    if (running_) {
        proc_.signal(SIGTERM);
        proc_.wait(15000);
    }
    // Only a directory created by start() is deleted; one passed in by the caller stays, for
    // instance for a second session with the same settings.
    if (own_config_) {
        std::string cmd = "rm -rf '" + config_ + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
}

bool Session::start(const std::vector<std::string>& options, const std::string& config) {
    std::string exe = rig::built("tools/engine-probe");
    if (exe.empty()) return false;
    if (config.empty()) {
        std::string tmpl = temp_root() + "/probe-XXXXXX";
        // mkdtemp replaces the X's in place, so tmpl holds the real path afterwards.
        if (!mkdtemp(tmpl.data())) return false;
        config_ = tmpl;
        own_config_ = true;
    } else {
        config_ = config;
    }
    std::vector<std::string> argv = {exe};
    argv.insert(argv.end(), options.begin(), options.end());
    running_ = proc_.start(argv, {"XDG_CONFIG_HOME=" + config_});
    return running_;
}

// The last status is tested first, so a condition that already holds returns at once without
// reading. After a command, pred must therefore describe something the old status does not
// satisfy, as with active going from 1 to 0 after "off". Lines that are not status lines are
// consumed and lost.
bool Session::wait(const std::function<bool(const Status&)>& pred, int timeout_ms) {
    if (last_.f.size() && pred(last_)) return true;
    int64_t deadline = now_ms() + timeout_ms;
    std::string line;
    for (;;) {
        // The remaining time is worked out anew for each line, so a steady stream of other lines
        // cannot stretch the timeout.
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) return false;
        if (!proc_.read_line(&line, left)) return false;
        Status s;
        if (!parse(line, &s)) continue;
        last_ = s;
        if (pred(last_)) return true;
    }
}

bool Session::wait_state(int state, int timeout_ms) {
    return wait([state](const Status& s) { return s.state() == state; }, timeout_ms);
}

bool Session::wait_running(bool active, int timeout_ms) {
    return wait([active](const Status& s) { return s.state() == 1 && s.flag("active") == active; },
                timeout_ms);
}

// True only for an exit with code 0 in time. On a timeout running_ stays true, which leaves it to
// the destructor to terminate the probe. With stopped given, the two waits each get the full
// timeout.
bool Session::quit(int timeout_ms, std::chrono::steady_clock::time_point* stopped) {
    if (!running_) return false;
    proc_.send("quit");
    if (stopped) {
        proc_.wait_for_line("stopped", timeout_ms);
        *stopped = std::chrono::steady_clock::now();
    }
    int st = proc_.wait(timeout_ms);
    running_ = st == -1;
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The kernel lists children per thread, and this reads the list of the main thread, so it finds a
// watchdog forked from there.
pid_t Session::watchdog_pid() const {
    const std::string task = "/proc/" + std::to_string(pid()) + "/task/";
    std::ifstream tasks_of((task + std::to_string(pid()) + "/children").c_str());
    pid_t child = 0;
    while (tasks_of >> child) {
        std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "Orvln-waechter") return child;
    }
    return 0;
}

std::string Session::stats() {
    std::string line;
    if (!send("stats") || !proc_.wait_for_line("stats ", 3000, &line)) return "";
    return line;
}

// The blank in front of the name keeps a counter from matching the tail of a longer one: "ms" does
// not hit "prebuf_ms=40", while "prebuf_ms" gives 40.
long stat(const std::string& line, const std::string& name) {
    const std::string key = " " + name + "=";
    const size_t at = line.find(key);
    return at == std::string::npos ? -1 : std::stol(line.substr(at + key.size()));
}

std::string Session::log() const {
    std::ifstream in(config_ + "/Orvalune/Orvalune.log");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int Session::log_count(const std::string& text) const {
    std::string all = log();
    int n = 0;
    for (size_t pos = all.find(text); pos != std::string::npos; pos = all.find(text, pos + 1)) ++n;
    return n;
}

// Has to equal the engine's log text byte for byte, because it is searched for as a plain
// substring.
const char* const kGiveUpLine =
    "Ein anderes Programm stellt das Standardgeraet staendig zurueck — Orvalune gibt nach, "
    "der Nutzer waehlt die Senke selbst";

bool start_preloaded(Session& p, const char* library, const char* key, const char* value,
                     const std::vector<std::string>& options) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string asan_before = asan ? asan : "";
    // The library comes ahead of the sanitizer runtime in the preload order.
    setenv("ASAN_OPTIONS", (asan_before + ":verify_asan_link_order=0").c_str(), 1);
    // The variables are set in the test process for the child to inherit, and removed right after
    // the start; otherwise every later child, such as pactl, would load the library too.
    setenv("LD_PRELOAD", library, 1);
    setenv(key, value, 1);
    const bool started = p.start(options);
    unsetenv("LD_PRELOAD");
    unsetenv(key);
    if (asan)
        setenv("ASAN_OPTIONS", asan_before.c_str(), 1);
    else
        unsetenv("ASAN_OPTIONS");
    return started;
}

// Returns 0 if the log already holds the give-up line. A result of 4 does not tell whether the
// engine gave up after the last reset, so callers have to check the log for that.
int reset_default_until_give_up(const Session& p) {
    auto gave_up = [&] { return p.log_count(kGiveUpLine) > 0; };
    int resets = 0;
    // A reset now and then, not a flood of clients (PipeWire's default handling falls behind
    // under a flood of new clients).
    while (resets < 4 && !gave_up()) {
        if (rig::pactl({"set-default-sink", "speakers"}).status != 0) return -1;
        ++resets;
        rig::wait_until([&] { return rig::default_sink() == "orvalune" || gave_up(); }, 3000, 300);
        // The engine reads the default back every 100 ms until it sees its own sink; a reset
        // that comes before its last read meets the read-back, not a new pass, and looks like a
        // server that refuses the default instead of a device manager.
        if (!gave_up()) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    return resets;
}

}  // namespace probe
