// The hand-back of the system's sound when it is not simple: a quit while the server hangs,
// effects switched off while it hangs, and effects switched off and on again in quick succession.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

using Clock = std::chrono::steady_clock;

class EngineHandBack : public RigTest {};

std::string sink_of(uint32_t input) {
    for (const rig::SinkInput& in : rig::sink_inputs())
        if (in.index == input) return in.sink_name;
    return "";
}

// PipeWire's PulseAudio service sometimes loses a move that it acknowledged: a lost one is made
// again.
bool move_to(uint32_t input, const std::string& sink) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        rig::pactl({"move-sink-input", std::to_string(input), sink});
        if (rig::wait_until([&] { return sink_of(input) == sink; }, 2000)) return true;
    }
    return false;
}

bool helium(const rig::Analysis& a) {
    return a.rms_db > -30 && std::abs(a.hz - 659.26) < 6.5;
}

// A stopped server must be woken whatever happens to the test.
class Stopped {
  public:
    explicit Stopped(pid_t pid) : pid_(pid), stopped_(kill(pid, SIGSTOP) == 0) {}
    ~Stopped() { resume(); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    bool ok() const { return stopped_; }
    void resume() {
        if (stopped_) kill(pid_, SIGCONT);
        stopped_ = false;
    }

  private:
    pid_t pid_;
    bool stopped_;
};

struct StallCase {
    const char* name;
    const char* user_default;
    int stall_ms;  // 0: the server hangs until the engine has ended
};

// However long the server hangs, quitting costs the user a few seconds at most, and once the
// server answers again the sound is on the user's device: by the engine, or else by its watchdog.
TEST_F(EngineHandBack, QuitWhileTheServerHangsHandsTheSoundBack) {
    const StallCase cases[] = {
        {"hangs until after the end", "speakers", 0},
        {"hangs 5.5 s", "headphones", 5500},
    };
    for (const StallCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig::control("reset"));
        const std::string user = c.user_default;
        ASSERT_EQ(rig::pactl({"set-default-sink", user}).status, 0);
        rig::Tone tone;
        ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
        probe::Session p;
        ASSERT_TRUE(p.start({"--preset", "helium"}));
        ASSERT_TRUE(p.wait_running(true, 10000));
        ASSERT_TRUE(rig::wait_until(
            [&] {
                return rig::default_sink() == "orvalune" &&
                       sink_of(tone.sink_input()) == "orvalune";
            },
            5000));
        ASSERT_EQ(p.last().get("follow"), user);
        const pid_t server = rig::server_pid();
        ASSERT_GT(server, 0);
        // Each pactl call above is a client change that starts a pass; the stall is to meet the
        // engine idle, as a user's quit does. Should a pass still run, the test only shows less.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));

        Stopped stall(server);
        ASSERT_TRUE(stall.ok());
        const auto t0 = Clock::now();
        std::thread wake;
        if (c.stall_ms > 0)
            wake = std::thread([&] {
                std::this_thread::sleep_until(t0 + std::chrono::milliseconds(c.stall_ms));
                stall.resume();
            });
        // The bound is on the engine's stop; writing the settings after it is the program's own
        // end, which also waits for the disk.
        Clock::time_point stopped;
        const bool clean = p.quit(30000, &stopped);
        const auto took = stopped - t0;
        if (wake.joinable()) wake.join();
        stall.resume();
        EXPECT_TRUE(clean);
        EXPECT_LT(took, std::chrono::milliseconds(6000))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

        EXPECT_TRUE(rig::wait_until(
            [&] {
                return rig::default_sink() == user && !rig::has_sink("orvalune") &&
                       sink_of(tone.sink_input()) == user;
            },
            10000, 100))
            << probe::describe(probe::server_state()) << p.log();
        // PipeWire remembers where a stream of this role was moved, for every later tone: they
        // are left on the speakers again.
        if (user != "speakers") {
            EXPECT_TRUE(move_to(tone.sink_input(), "speakers"));
        }
    }
}

// The server events that start a pass of the engine, as "pactl subscribe" reports them.
bool starts_a_pass(const std::string& line) {
    return line.find(" on sink #") != std::string::npos ||
           line.find(" on server") != std::string::npos ||
           line.find("'new' on sink-input") != std::string::npos ||
           line.find("'change' on client") != std::string::npos;
}

// The engine's passes follow server events: once none came for quiet_ms, the pass that the last
// one started is over and the engine waits for its next wish.
bool wait_quiet(rig::Proc& events, int quiet_ms, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto last = Clock::now();
    std::string line;
    for (;;) {
        const auto now = Clock::now();
        if (now - last >= std::chrono::milliseconds(quiet_ms)) return true;
        if (now >= deadline) return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min(last + std::chrono::milliseconds(quiet_ms), deadline) - now);
        if (events.read_line(&line, static_cast<int>(left.count()) + 1)) {
            if (starts_a_pass(line)) last = Clock::now();
        } else if (!rig::alive(events.pid())) {
            return false;
        }
    }
}

struct SwitchOffCase {
    const char* name;
    int stall_ms;
};

// Effects switched off while the server hangs: that pass cannot confirm the hand-back, so the
// engine itself finishes it once the server answers again, with no quit and no watchdog. The
// user's device is not the first one listed, so a hand-back to a fallback shows.
TEST_F(EngineHandBack, SwitchOffWhileTheServerHangsIsFinishedOnceItAnswers) {
    // One time-out leaves the pass without the default device; two leave it without the sinks,
    // so without any device to hand back to.
    const SwitchOffCase cases[] = {
        {"one request runs out", 6500},
        {"two requests run out", 11500},
    };
    const char* const ran_out = "Tonserver antwortet nicht — Anfrage verworfen";
    const char* const unloaded = "Virtuelle Senke abgebaut";
    for (const SwitchOffCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig::control("reset"));
        ASSERT_EQ(rig::pactl({"set-default-sink", "headphones"}).status, 0);
        rig::Proc events;
        ASSERT_TRUE(events.start({"/bin/sh", "-c", "exec pactl subscribe"}, {"LC_ALL=C"}));
        rig::Tone tone;
        ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
        // Where PipeWire put it, remembered from an earlier test, is not the user's device.
        ASSERT_TRUE(move_to(tone.sink_input(), "headphones"));
        probe::Session p;
        ASSERT_TRUE(p.start({"--preset", "helium"}));
        ASSERT_TRUE(p.wait_running(true, 10000));
        ASSERT_TRUE(rig::wait_until(
            [&] {
                return rig::default_sink() == "orvalune" &&
                       sink_of(tone.sink_input()) == "orvalune";
            },
            5000))
            << probe::describe(probe::server_state()) << p.log();
        const pid_t watchdog = p.watchdog_pid();
        ASSERT_GT(watchdog, 0);
        const pid_t server = rig::server_pid();
        ASSERT_GT(server, 0);
        const int ran_out_before = p.log_count(ran_out);
        // A pass of the takeover that met the stall would leave the switch-off to a pass after
        // it, on a server that answers.
        ASSERT_TRUE(wait_quiet(events, 500, 10000));

        Stopped stall(server);
        ASSERT_TRUE(stall.ok());
        ASSERT_TRUE(p.send("off"));
        // The stall itself, not a wait for something to happen.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.stall_ms));
        stall.resume();
        const auto resumed = Clock::now();

        // Watched in the engine's log, not on the server: a client of the test's own could
        // start the pass that is under test.
        EXPECT_TRUE(rig::wait_until([&] { return p.log_count(unloaded) > 0; }, 5000, 50))
            << p.log();
        const auto took = Clock::now() - resumed;
        RecordProperty(
            std::string("handback_ms_after_") + std::to_string(c.stall_ms),
            static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
        EXPECT_GT(p.log_count(ran_out), ran_out_before) << p.log();
        EXPECT_TRUE(rig::wait_until(
            [&] {
                return rig::default_sink() == "headphones" && !rig::has_sink("orvalune") &&
                       sink_of(tone.sink_input()) == "headphones";
            },
            3000, 100))
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n"
            << probe::describe(probe::server_state()) << p.log();
        // The engine did it: it still runs, and its watchdog still waits for it.
        EXPECT_TRUE(rig::alive(p.pid()));
        EXPECT_EQ(p.watchdog_pid(), watchdog);
        EXPECT_TRUE(p.wait(
            [](const probe::Status& s) {
                return s.state() == 1 && !s.flag("active") && s.get("output") == "headphones";
            },
            5000));
        EXPECT_EQ(p.log_count(unloaded), 1) << p.log();

        EXPECT_TRUE(p.quit());
        EXPECT_EQ(rig::default_sink(), "headphones");
        // Later tones expect the speakers, as above.
        EXPECT_TRUE(move_to(tone.sink_input(), "speakers"));
    }
}

// Effects off and on again a few times, each a couple of seconds apart, are the user's own
// changes: no other program fights over the default, and the sound stays processed.
TEST_F(EngineHandBack, QuickTogglesAreNoFight) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "helium"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000));

    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(p.send("off"));
        ASSERT_TRUE(p.wait_running(false, 10000));
        ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "speakers"; }, 5000));
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_TRUE(p.send("on"));
        ASSERT_TRUE(p.wait_running(true, 10000));
        EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000))
            << p.log();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    EXPECT_EQ(p.log_count(probe::kGiveUpLine), 0) << p.log();
    EXPECT_EQ(sink_of(tone.sink_input()), "orvalune");
    rig::Analysis a = rig::measure_until("speakers.monitor", helium, 6000, 1.0);
    EXPECT_TRUE(helium(a)) << a.rms_db << " dB " << a.hz << " Hz";
    EXPECT_FALSE(p.last().flag("select_output"));

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(sink_of(tone.sink_input()), "speakers");
}

}  // namespace
