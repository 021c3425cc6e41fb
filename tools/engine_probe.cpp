// The program's normal start without the window: prints every change of the engine's status as
// one line and takes simple commands from stdin, so that tests can drive a real engine process.
//
//   on | off | output [NAME] | mute 0|1 | preset NAME | allon | devices | stats | crash | quit
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "app/cmdline.h"
#include "app/normal_start.h"
#include "audio/engine.h"
#include "audio/guard.h"
#include "fx/params.h"
#include "settings/settings.h"
#include "support/console.h"
#include "support/crash_handler.h"
#include "support/logger.h"

namespace {

volatile sig_atomic_t g_stop = 0;

void on_signal(int) {
    g_stop = 1;
}

void catch_stop_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

std::string status_line(const audio::Status& s) {
    return "status state=" + std::to_string(s.state) + " active=" + (s.active ? "1" : "0") +
           " muted=" + (s.muted ? "1" : "0") + " no_device=" + (s.no_device ? "1" : "0") +
           " select_output=" + (s.select_output ? "1" : "0") +
           " snap_no_sink=" + (s.snap_no_sink ? "1" : "0") + " follow=" + s.follow +
           " output=" + s.output + " output_desc=" + s.output_desc + "\n";
}

bool apply_preset(const std::string& name, Settings& s) {
    int i = name.empty() ? -1 : fx::find_preset("preset_" + name);
    if (i < 0) return false;
    s.preset = "b:preset_" + name;
    s.params = fx::presets()[static_cast<size_t>(i)].params;
    return true;
}

// False on "quit".
bool command(const std::string& line, Settings& s) {
    std::string word = line.substr(0, line.find(' '));
    std::string arg = line.size() > word.size() ? line.substr(word.size() + 1) : std::string();
    if (word == "quit") return false;
    if (word == "on" || word == "off") {
        s.active = word == "on";
        audio::set_active(s.active);
    } else if (word == "output") {
        audio::set_output(arg);
    } else if (word == "mute") {
        audio::set_mute(arg == "1");
    } else if (word == "preset") {
        if (apply_preset(arg, s))
            audio::set_params(s.params);
        else
            con::print("error unknown preset " + arg + "\n");
    } else if (word == "allon") {
        // Every module switched on at once: the heaviest load the rack can get.
        for (fx::Module& m : s.params.modules) m.on = true;
        audio::set_params(s.params);
    } else if (word == "devices") {
        for (const audio::Device& d : audio::devices())
            con::print("device " + d.name + " " + d.description + "\n");
        con::print("devices end\n");
    } else if (word == "stats") {
        const audio::StreamCounters c = audio::stream_counters();
        con::print("stats underflows=" + std::to_string(c.underflows) + " drop_events=" +
                   std::to_string(c.drop_events) + " dropped=" + std::to_string(c.dropped_bytes) +
                   " flushes=" + std::to_string(c.flushes) +
                   " last_flush_ms=" + std::to_string(c.last_flush_ms) +
                   " prebuf_ms=" + std::to_string(c.prebuf_ms) + "\n");
    } else if (word == "crash") {
        // Only here: a fatal signal for the crash handler and the watchdog to deal with.
        raise(SIGSEGV);
    } else if (!word.empty()) {
        con::print("error unknown command " + word + "\n");
    }
    return true;
}

// Complete lines from stdin; false once "quit" was read. The end of stdin ends nothing.
bool read_commands(bool& open, std::string& buf, Settings& s) {
    char chunk[512];
    ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        if (n == 0) open = false;
        return true;
    }
    buf.append(chunk, static_cast<size_t>(n));
    for (size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
        std::string line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!command(line, s)) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    crash_handler::install();
    const cmdline::Args args = cmdline::from_argv(argc, argv);
    Settings s;
    normal_start::services(args, s);
    normal_start::crash_report(nullptr);

    s.active = s.active_on_start && !cmdline::has(args, "--off");
    apply_preset(cmdline::value(args, "--preset"), s);
    catch_stop_signals();
    if (!normal_start::configure_engine(args, s)) con::print("error engine did not start\n");

    std::string last;
    bool in_open = true;
    std::string buf;
    while (!g_stop) {
        std::string line = status_line(audio::status());
        if (line != last) {
            con::print(line);
            last = line;
        }
        struct pollfd pfd = {STDIN_FILENO, POLLIN, 0};
        int ready = poll(&pfd, in_open ? 1 : 0, 20);
        if (ready > 0 && !read_commands(in_open, buf, s)) break;
    }

    audio::stop();
    // The engine has let go of the server: what follows is the program's own end (the watchdog's
    // pipe, the settings on disk).
    con::print("stopped\n");
    guard::stop();
    settings::save(s);
    logger::info("Beendet");
    logger::shutdown();
    return 0;
}
