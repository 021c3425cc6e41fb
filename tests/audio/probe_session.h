// One engine-probe process on the rig: its status lines parsed, its log at hand, and the server's
// state compared before and after, for the engine's integration tests.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/audio/rig_util.h"

namespace probe {

// One "status ..." line of the probe, by key.
struct Status {
    std::map<std::string, std::string> f;
    int state() const;
    bool flag(const std::string& key) const { return get(key) == "1"; }
    std::string get(const std::string& key) const;
};
bool parse(const std::string& line, Status* out);

// What a test must leave as it found it.
struct ServerState {
    std::string default_sink;
    std::vector<std::string> sinks;    // "name" in server order
    std::vector<std::string> modules;  // "index name args"
    std::vector<std::string> inputs;   // "index sink app"
    bool operator==(const ServerState& o) const = default;
};
ServerState server_state();
std::string describe(const ServerState& s);

class Session {
  public:
    Session();
    ~Session();
    // Starts the probe with a private configuration directory.
    bool start(const std::vector<std::string>& options = {}, const std::string& config = "");
    bool send(const std::string& command) { return proc_.send(command); }
    // Reads status lines until one satisfies pred; the newest status in *last.
    bool wait(const std::function<bool(const Status&)>& pred, int timeout_ms);
    bool wait_state(int state, int timeout_ms);
    // Running, with the given active flag.
    bool wait_running(bool active, int timeout_ms);
    const Status& last() const { return last_; }
    // Sends quit and waits for a clean end; true on exit code 0. With stopped, also the moment the
    // engine had let go of the server (before the settings are written).
    bool quit(int timeout_ms = 15000, std::chrono::steady_clock::time_point* stopped = nullptr);
    rig::Proc& proc() { return proc_; }
    pid_t pid() const { return proc_.pid(); }
    // The probe's watchdog child; 0 when there is none.
    pid_t watchdog_pid() const;
    // The stream counters the probe prints for "stats"; empty when no answer came.
    std::string stats();
    std::string log() const;
    int log_count(const std::string& text) const;
    const std::string& config_dir() const { return config_; }

  private:
    rig::Proc proc_;
    Status last_;
    std::string config_;
    bool own_config_ = false;
    bool running_ = false;
};

// Starts the probe with a library preloaded into it and one setting for that library in its
// environment; the test process itself keeps neither.
bool start_preloaded(Session& p, const char* library, const char* key, const char* value,
                     const std::vector<std::string>& options);

// The engine's log line when it stops fighting over the default device.
extern const char* const kGiveUpLine;

// Plays a device manager that resets the default to "speakers" whenever the engine has taken it
// back, until the engine gives up or four resets were made. Returns the number of resets, or
// -1 when the server refused one.
int reset_default_until_give_up(const Session& p);

// One counter of a stats line ("prebuf_ms", "drop_events", ...); -1 when it is not there.
long stat(const std::string& line, const std::string& name);

}  // namespace probe
