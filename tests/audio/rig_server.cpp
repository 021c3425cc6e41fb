// What the rig's server holds, read through pactl, and the rig script's own commands.
#include "tests/audio/rig_util.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace rig {

namespace {

// Unset and empty variables look the same to callers.
std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// A final newline adds no empty entry, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Value after "Key: " in an indented pactl line, or nullopt-ish: false when the key differs.
bool field(const std::string& line, const char* key, std::string* value) {
    std::string t = trim(line);
    size_t n = std::strlen(key);
    // The match starts at the trimmed front and needs a colon right after the key, so "Volume"
    // does not match "Base Volume: ...", nor "Sink" a "Sink Input #" header. On false the value is
    // left untouched.
    if (t.compare(0, n, key) != 0 || t.size() < n + 1 || t[n] != ':') return false;
    *value = trim(t.substr(n + 1));
    return true;
}

// Value of a property line: name = "value".
bool property(const std::string& line, const char* key, std::string* value) {
    std::string t = trim(line);
    std::string prefix = std::string(key) + " = \"";
    // For application.name = "x y" the prefix takes 20 of 24 characters, and dropping the closing
    // quote leaves the 3 of x y. An empty line fails the compare first, so back() is not called on
    // it.
    if (t.compare(0, prefix.size(), prefix) != 0 || t.back() != '"') return false;
    *value = t.substr(prefix.size(), t.size() - prefix.size() - 1);
    return true;
}

// Text without a leading number becomes kNone, as does the "n/a" that pactl prints for a missing
// owner.
uint32_t to_index(const std::string& s) {
    if (s.empty() || s == "n/a") return kNone;
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, 10);
    if (end == s.c_str()) return kNone;
    return static_cast<uint32_t>(v);
}

RunResult script(const std::string& sub, const std::string& arg, int timeout_ms) {
    // The script receives the subcommand, then the rig directory, then the argument; an empty
    // argument is left out rather than passed as an empty word.
    std::vector<std::string> argv = {"bash", env_or_empty("ORVL_RIG_SCRIPT"), sub,
                                     env_or_empty("ORVL_RIG_DIR")};
    if (!arg.empty()) argv.push_back(arg);
    return run(argv, timeout_ms);
}

}  // namespace

// The script path alone decides; neither the directory nor the running server is checked here.
bool available() {
    return !env_or_empty("ORVL_RIG_SCRIPT").empty();
}

std::string kind() {
    return env_or_empty("ORVL_RIG_KIND");
}

bool control(const std::string& sub, const std::string& arg) {
    return available() && script(sub, arg, 30000).status == 0;
}

// Returns the number of starts the script reports. 0 covers a missing rig, a failed script and
// output without a "starts" line.
int restart() {
    if (!available()) return 0;
    // Up to two starts, each with its own deadline.
    const RunResult r = script("restart", "", 60000);
    if (r.status != 0) return 0;
    int starts = 0;
    // "starts " is 7 characters, so "starts 2" yields 2. If several such lines appear, the last
    // one wins.
    for (const auto& line : split_lines(r.out))
        if (line.rfind("starts ", 0) == 0) starts = std::atoi(line.c_str() + 7);
    return starts;
}

std::string server_log_tail(int lines) {
    const std::string dir = env_or_empty("ORVL_RIG_DIR");
    std::ifstream in(dir + (kind() == "pulse" ? "/pulse.log" : "/pipewire-pulse.log"));
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line);
    std::string out = "server log:\n";
    // With 10 lines in the log and 3 wanted, output starts at index 7; a shorter log is returned
    // whole, and an unreadable one leaves just the heading.
    for (size_t i = all.size() > static_cast<size_t>(lines) ? all.size() - lines : 0;
         i < all.size(); ++i)
        out += all[i] + "\n";
    return out;
}

// Reads pairs of pid and name and returns the first server entry. Check for 0 before passing the
// result to kill, where 0 means the caller's own process group.
pid_t server_pid() {
    std::ifstream in(env_or_empty("ORVL_RIG_DIR") + "/pids");
    pid_t pid = 0;
    std::string name;
    while (in >> pid >> name)
        if (name == "pulseaudio" || name == "pipewire-pulse") return pid;
    return 0;
}

RunResult pactl(const std::vector<std::string>& args) {
    // The parsers compare English words such as "Name" and "yes", so the locale is fixed. Going
    // through env sets it for this child alone.
    std::vector<std::string> argv = {"env", "LC_ALL=C", "pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, 10000);
}

// A "Sink #" line opens a new entry and the lines after it fill the last one. A failed pactl gives
// an empty list, just like a server without sinks.
std::vector<Sink> sinks() {
    std::vector<Sink> out;
    RunResult r = pactl({"list", "sinks"});
    if (r.status != 0) return out;
    for (const auto& line : split_lines(r.out)) {
        std::string v;
        if (line.rfind("Sink #", 0) == 0) {
            out.emplace_back();
            out.back().index = to_index(line.substr(6));
        } else if (out.empty()) {
            // Text before the first header has no entry to go to, and back() on an empty vector is
            // undefined.
            continue;
        } else if (field(line, "Name", &v)) {
            out.back().name = v;
        } else if (field(line, "Description", &v)) {
            out.back().description = v;
        } else if (field(line, "Monitor Source", &v)) {
            out.back().monitor = v;
        } else if (field(line, "Owner Module", &v)) {
            out.back().owner_module = to_index(v);
        } else if (field(line, "Mute", &v)) {
            out.back().muted = v == "yes";
        } else if (field(line, "Volume", &v) && out.back().volume_percent < 0) {
            // "front-left: 65536 / 100% / 0.00 dB, ..."
            size_t slash = v.find('/');
            // The text between the first slash and the first percent sign is " 100" in the
            // example, which atoi reads as 100. So the first channel stands for the whole sink.
            size_t pct = v.find('%');
            if (slash != std::string::npos && pct != std::string::npos && pct > slash)
                out.back().volume_percent = std::atoi(v.substr(slash + 1, pct - slash - 1).c_str());
        }
    }
    return out;
}

// The short listing has tab-separated columns: index, name and, where present, arguments.
std::vector<Module> modules() {
    std::vector<Module> out;
    RunResult r = pactl({"list", "short", "modules"});
    if (r.status != 0) return out;
    for (const auto& line : split_lines(r.out)) {
        std::vector<std::string> cols;
        std::string col;
        std::istringstream in(line);
        while (std::getline(in, col, '\t')) cols.push_back(col);
        if (cols.size() < 2) continue;
        Module m;
        m.index = to_index(cols[0]);
        m.name = cols[1];
        if (cols.size() > 2) m.args = trim(cols[2]);
        out.push_back(m);
    }
    return out;
}

// The listing names a sink by index, so a second pactl call supplies the names. sink_name stays
// unset if the sink disappears between the two calls.
std::vector<SinkInput> sink_inputs() {
    std::vector<SinkInput> out;
    RunResult r = pactl({"list", "sink-inputs"});
    if (r.status != 0) return out;
    for (const auto& line : split_lines(r.out)) {
        std::string v;
        if (line.rfind("Sink Input #", 0) == 0) {
            out.emplace_back();
            out.back().index = to_index(line.substr(12));
        } else if (out.empty()) {
            continue;
        } else if (field(line, "Sink", &v)) {
            out.back().sink = to_index(v);
        } else if (property(line, "application.name", &v)) {
            out.back().app_name = v;
        } else if (property(line, "media.name", &v)) {
            out.back().media_name = v;
        }
    }
    std::vector<Sink> all = sinks();
    for (auto& in : out) {
        for (const auto& s : all)
            if (s.index == in.sink) in.sink_name = s.name;
    }
    return out;
}

std::string default_sink() {
    RunResult r = pactl({"get-default-sink"});
    // Keeps the first line without its newline; a failed command gives an empty name.
    return r.status == 0 ? trim(r.out.substr(0, r.out.find('\n'))) : "";
}

// Finds the client block where both application name and process id match. Its properties are
// returned, with the client number under "#"; no match gives an empty map.
std::map<std::string, std::string> client_props(pid_t pid, const std::string& app_name) {
    std::istringstream in(pactl({"list", "clients"}).out);
    std::string line;
    std::map<std::string, std::string> cur;
    const std::string process = std::to_string(pid);
    auto done = [&] {
        return cur["application.name"] == app_name && cur["application.process.id"] == process;
    };
    while (std::getline(in, line)) {
        if (line.rfind("Client #", 0) == 0) {
            // A block is complete only when the next header arrives, so it is tested here, and the
            // last block after the loop.
            if (done()) return cur;
            cur.clear();
            cur["#"] = line.substr(8);
            continue;
        }
        size_t eq = line.find(" = \"");
        if (eq == std::string::npos || line.back() != '"') continue;
        size_t key = line.find_first_not_of('\t');
        // Two tabs and application.name = "x" make 24 characters: the key runs from 2 to 18, and
        // the value starts at 22 with length 24 - 18 - 5 = 1.
        cur[line.substr(key, eq - key)] = line.substr(eq + 4, line.size() - eq - 5);
    }
    return done() ? cur : std::map<std::string, std::string>{};
}

// An unknown name gives a default Sink, and has_sink relies on its index being kNone.
Sink find_sink(const std::string& name) {
    for (const auto& s : sinks())
        if (s.name == name) return s;
    return Sink{};
}

bool has_sink(const std::string& name) {
    return find_sink(name).index != kNone;
}

// Each call runs pactl afresh, so on_sink sees a stream move as it happens.
std::string sink_of(uint32_t input) {
    for (const SinkInput& in : sink_inputs())
        if (in.index == input) return in.sink_name;
    return "";
}

bool on_sink(uint32_t input, const std::string& sink, int timeout_ms) {
    return wait_until([&] { return sink_of(input) == sink; }, timeout_ms);
}

}  // namespace rig
