// Helpers for integration tests against the private sound server started by scripts/rig/: what
// the server holds, through pactl (rig_server.cpp); ordinary applications, a tone player and a
// recorder of a sink's monitor (rig_clients.cpp); level, frequency and dropouts of what was
// recorded (rig_analysis.cpp); child processes and waiting (rig_proc.cpp).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rig {

inline constexpr int kRate = 48000;
inline constexpr uint32_t kNone = 0xFFFFFFFFu;

// True when the environment names a rig (the integration stages source its env file).
bool available();
// "pulse" or "pipewire"; empty without a rig.
std::string kind();
// Runs the rig script's subcommand: "reset", "kill", "restart", "unplug NAME", "plug NAME".
bool control(const std::string& sub, const std::string& arg = "");
// Starts the server again after "kill"; how many starts it took (a starved PipeWire may need a
// second), 0 when it did not come up.
int restart();
// The process that answers the clients' requests: pulseaudio, or pipewire-pulse; 0 without one.
pid_t server_pid();
// The last lines of the rig's sound server log (PulseAudio's, or pipewire-pulse's), for a
// failure that shows only once.
std::string server_log_tail(int lines = 30);

struct RunResult {
    int status = -1;  // exit code; -1 when it did not run or was killed by a signal or time-out
    std::string out;
};
// Runs a program (looked up in PATH) with the inherited environment, capturing stdout.
RunResult run(const std::vector<std::string>& argv, int timeout_ms = 10000);
// pactl under LC_ALL=C; out is its stdout.
RunResult pactl(const std::vector<std::string>& args);

struct Sink {
    uint32_t index = kNone;
    std::string name;
    std::string description;
    std::string monitor;
    uint32_t owner_module = kNone;  // kNone when the sink is no module's (PipeWire nodes)
    bool muted = false;
    int volume_percent = -1;  // of the first channel
};
struct Module {
    uint32_t index = kNone;
    std::string name;
    std::string args;
};
struct SinkInput {
    uint32_t index = kNone;
    uint32_t sink = kNone;
    std::string sink_name;
    std::string app_name;
    std::string media_name;
};

std::vector<Sink> sinks();
std::vector<Module> modules();
std::vector<SinkInput> sink_inputs();
std::string default_sink();
// The sink of that name, or one with index kNone.
Sink find_sink(const std::string& name);
bool has_sink(const std::string& name);
// Name of the sink a sink input plays into; empty when the input or its sink is gone.
std::string sink_of(uint32_t input);
// Waits until the sink input plays into that sink.
bool on_sink(uint32_t input, const std::string& sink, int timeout_ms = 5000);
// Properties of the connection that process opened under that application name (the rig's
// tools, a peer or an earlier process on its way out never match), its index under "#"; empty
// when the server lists none.
std::map<std::string, std::string> client_props(pid_t pid, const std::string& app_name);
// Has the server drop a client's connection (pactl has no such command); true once the client
// is gone from the server.
bool kill_client(uint32_t client);

// Polls cond every poll_ms until it holds or timeout_ms passed; the final answer of cond.
bool wait_until(const std::function<bool()>& cond, int timeout_ms, int poll_ms = 20);
// For what must not happen: polls cond for timeout_ms; false as soon as it fails.
bool holds_for(const std::function<bool()>& cond, int timeout_ms, int poll_ms = 20);

// An ordinary application: one libpulse playback stream of a sine, float32le 48 kHz stereo.
// sink empty = the server's default (the stream follows it); otherwise started on that sink.
class Tone {
  public:
    Tone();
    ~Tone();
    Tone(const Tone&) = delete;
    Tone& operator=(const Tone&) = delete;

    bool start(double hz, float amplitude, const std::string& sink = "",
               const std::string& app_name = "rig tone");
    void stop();
    // Index of the stream on the server (kNone before it is ready).
    uint32_t sink_input() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// Records a source (normally "<sink>.monitor") as float32le 48 kHz stereo, interleaved; on
// PulseAudio with a 10 ms fragment so that an idle null sink delivers steadily instead of in
// 2-second blocks. The server never moves it to another source.
class Recorder {
  public:
    Recorder();
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    bool start(const std::string& source);
    void stop();
    // Seconds of sound collected so far.
    double seconds() const;
    // Drops what was collected so far.
    void clear();
    // Copy of the collected samples, interleaved L R.
    std::vector<float> samples() const;
    // Waits until at least s seconds were collected; false after wall-clock limit_ms.
    bool wait_for(double s, int limit_ms);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

struct Analysis {
    double rms_db = -200.0;  // both channels, dBFS (a sine of amplitude 0.5 gives -9.03)
    double peak = 0.0;
    double hz = 0.0;              // dominant frequency of the left channel
    int dropouts = 0;             // silent 5 ms windows amid sound
    double longest_gap_ms = 0.0;  // the longest run of those windows
    double seconds = 0.0;         // analysed length
};
// Analyses interleaved stereo samples after skipping skip_ms from the start.
Analysis analyze(const std::vector<float>& interleaved, int skip_ms = 100);
// Records source for the given seconds (plus the skipped lead-in) and analyses it; seconds = 0
// in the result when the recording failed.
Analysis measure(const std::string& source, double seconds, int skip_ms = 100);
// Measures source in short windows until pred holds or timeout_ms passed; the last analysis.
Analysis measure_until(const std::string& source, const std::function<bool(const Analysis&)>& pred,
                       int timeout_ms, double window_s = 0.5);

// A child program with piped stdin and stdout (stderr passes through); ended with SIGTERM (then
// SIGKILL) when dropped while running.
class Proc {
  public:
    Proc() = default;
    ~Proc();
    Proc(const Proc&) = delete;
    Proc& operator=(const Proc&) = delete;

    // env entries "NAME=value" are added to (or replace in) the inherited environment.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    bool send(const std::string& line);  // writes line + "\n"
    void close_stdin();
    // Next line of stdout (without "\n"); false on time-out or end of output.
    bool read_line(std::string* line, int timeout_ms);
    // Reads lines until one contains text; false on time-out or end of output.
    bool wait_for_line(const std::string& text, int timeout_ms, std::string* line = nullptr);
    // Every line read so far.
    const std::vector<std::string>& lines() const { return lines_; }
    void signal(int sig);
    // Waits for the end; the raw wait status, or -1 on time-out (the child then still runs).
    int wait(int timeout_ms);
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buf_;
    std::vector<std::string> lines_;
    bool reaped_ = false;
};

// True while that process exists and has not ended (a zombie has ended).
bool alive(pid_t pid);

// Path of a built program below the build directory (ORVL_BUILD_DIR, else the test's own
// build tree), for example "tools/engine-probe"; empty when it does not exist.
std::string built(const std::string& relative);

}  // namespace rig
