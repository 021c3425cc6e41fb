// The watchdog on the real server: a killed application that held the sound gets it handed back
// by its watchdog child; a disarmed or normally ended one is left alone.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

using Clock = std::chrono::steady_clock;

// The watchdog child of a process, by name and parent.
pid_t watchdog_of(pid_t parent) {
    // Polls for up to two seconds, since the child may not carry its name yet when the parent
    // first answers. If no such child turns up, -1 is returned, which callers catch with
    // ASSERT_GT(dog, 0).
    pid_t found = -1;
    rig::wait_until(
        [&] {
            // The "=" after each column name suppresses the ps header, so the output starts
            // directly with a pid.
            rig::RunResult r =
                rig::run({"ps", "-o", "pid=,comm=", "--ppid", std::to_string(parent)});
            size_t at = r.out.find("Orvln-waechter");
            if (at == std::string::npos) return false;
            // atoi skips the padding before the first pid and stops at the blank after it: "  4711
            // Orvln-waechter" gives 4711.
            found = static_cast<pid_t>(std::atoi(r.out.c_str()));
            return true;
        },
        2000);
    return found;
}

// A zombie counts as ended: it has stopped acting, but its /proc entry stays until somebody reaps
// it, and a watchdog whose parent was killed is not this test's child to reap. The state letter
// follows the last ')', as in "4711 (Orvln-waechter) Z 1"; rfind is used because a process name
// may itself contain parentheses.
bool running(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    size_t close = stat.rfind(')');
    return close != std::string::npos && stat.compare(close, 3, ") Z") != 0;
}

// Both halves of a rescue must hold: the application's sink is gone and the default is the
// expected device. An empty device accepts whatever default the server picked.
bool sound_handed_back(const std::string& device) {
    return !rig::has_sink("orvalune") && (device.empty() || rig::default_sink() == device);
}

class GuardRescue : public RigTest {
  protected:
    // Cases that expect no rescue end with the orvalune sink still loaded, so the server is reset
    // here, before the base class tears down, to keep that sink out of the next test.
    void TearDown() override {
        if (rig::available()) rig::control("reset");
        RigTest::TearDown();
    }
};

// A stand-in application's own sink, as a takeover leaves it: sink "orvalune", default or not.
void take_over(const std::string& default_sink) {
    // The module belongs to the server, not to the process that loads it, so the sink outlives the
    // helper and disappears only if somebody unloads it. That makes its absence proof of a rescue.
    ASSERT_EQ(
        rig::pactl({"load-module", "module-null-sink", "sink_name=orvalune",
                    "sink_properties=device.description=Orvalune", "rate=48000", "channels=2"})
            .status,
        0);
    ASSERT_EQ(rig::pactl({"set-default-sink", default_sink}).status, 0);
    // The default is read back before the case goes on, so that a late change cannot be mistaken
    // for something the watchdog did.
    ASSERT_TRUE(rig::wait_until([&] { return rig::default_sink() == default_sink; }, 2000));
}

// Each row sends its commands to a fresh helper process, ends it and compares the server with the
// expectation. What decides is the last state the watchdog heard: "armed speakers", "disarmed",
// "armed headphones" followed by a kill must give headphones, while a trailing "disarmed" must
// leave everything as it was. In the row whose default is already headphones, the own sink still
// has to go, but the default must not be moved to the armed speakers.
TEST_F(GuardRescue, StandInApplication) {
    enum End { Kill, Exit };
    struct Case {
        const char* name;
        const char* default_before;
        std::vector<std::string> commands;
        End end;
        bool rescued;
        const char* default_after;  // "" = whatever the server chose
    } cases[] = {
        {"killed while armed", "orvalune", {"armed headphones"}, Kill, true, "headphones"},
        {"last armed line counts",
         "orvalune",
         {"armed speakers", "disarmed", "armed headphones"},
         Kill,
         true,
         "headphones"},
        {"killed after disarm",
         "orvalune",
         {"armed speakers", "disarmed"},
         Kill,
         false,
         "orvalune"},
        {"killed after stop",
         "orvalune",
         {"armed speakers", "disarmed", "stop"},
         Kill,
         false,
         "orvalune"},
        {"normal end",
         "orvalune",
         {"armed speakers", "disarmed", "stop", "stop", "exit"},
         Exit,
         false,
         "orvalune"},
        // The engine could not hand the sound back: the end restores it.
        {"end while armed", "orvalune", {"armed speakers", "stop", "exit"}, Exit, true, "speakers"},
        {"default not on the own sink", "headphones", {"armed speakers"}, Kill, true, "headphones"},
        {"armed without a device", "orvalune", {"armed"}, Kill, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(rig::control("reset"));
        take_over(c.default_before);
        rig::Proc app;
        ASSERT_TRUE(app.start({GUARD_HELPER}));
        ASSERT_TRUE(app.wait_for_line("ready", 5000));
        pid_t dog = watchdog_of(app.pid());
        ASSERT_GT(dog, 0);
        for (const auto& cmd : c.commands) {
            ASSERT_TRUE(app.send(cmd));
            // The helper returns on "exit" without printing "ok", so waiting for an answer would
            // time out. For the other commands the answer comes after the guard call has returned,
            // so a kill that follows cannot overtake the message.
            if (cmd != "exit") {
                ASSERT_TRUE(app.wait_for_line("ok", 5000));
            }
        }
        // SIGKILL cannot be caught, so no handler or destructor of the helper runs; the watchdog
        // learns of the death only because the kernel closes the pipe.
        if (c.end == Kill) app.signal(SIGKILL);
        int st = app.wait(5000);
        ASSERT_NE(st, -1);
        EXPECT_EQ(c.end == Kill, WIFSIGNALED(st));

        if (c.rescued) {
            EXPECT_TRUE(rig::wait_until([&] { return sound_handed_back(c.default_after); }, 2000))
                << "default " << rig::default_sink();
        }
        // Once the watchdog is gone it has done all it was going to do.
        EXPECT_TRUE(rig::wait_until([&] { return !running(dog); }, 3000));
        EXPECT_EQ(rig::has_sink("orvalune"), !c.rescued);
        // An empty expectation means the server chose the default itself, so there is no name to
        // compare.
        if (*c.default_after) {
            EXPECT_EQ(rig::default_sink(), c.default_after);
        }
    }
}

// The same rescue with the real engine in place of the helper. The default has to be orvalune
// before the kill, otherwise a check for speakers could pass without any rescue having happened.
TEST_F(GuardRescue, ProbeKilledWhileEffectsOn) {
    probe::Session s;
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000));
    pid_t dog = watchdog_of(s.proc().pid());
    ASSERT_GT(dog, 0);

    auto killed = Clock::now();
    s.proc().signal(SIGKILL);
    EXPECT_TRUE(rig::wait_until([] { return sound_handed_back("speakers"); }, 2000, 10))
        << "default " << rig::default_sink();
    EXPECT_LT(Clock::now() - killed, std::chrono::milliseconds(2000));
    EXPECT_TRUE(rig::wait_until([&] { return !running(dog); }, 2000));
    s.proc().wait(5000);
}

// With the effects off the engine has already handed the sound back, so the watchdog has nothing
// to restore and must not touch the server when the probe dies.
TEST_F(GuardRescue, ProbeKilledAfterEffectsOffChangesNothing) {
    probe::Session s;
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::has_sink("orvalune"); }, 5000));
    ASSERT_TRUE(s.send("off"));
    ASSERT_TRUE(s.wait_running(false, 5000));
    ASSERT_TRUE(rig::wait_until([] { return sound_handed_back("speakers"); }, 5000));
    pid_t dog = watchdog_of(s.proc().pid());
    ASSERT_GT(dog, 0);
    // Taken only after the hand-back is complete; an earlier snapshot would count the engine's own
    // clean-up as a change made by the watchdog.
    probe::ServerState before = probe::server_state();

    s.proc().signal(SIGKILL);
    s.proc().wait(5000);
    // The second snapshot has to wait for the watchdog's end, or a late, unwanted rescue would go
    // unseen.
    EXPECT_TRUE(rig::wait_until([&] { return !running(dog); }, 2000));
    probe::ServerState after = probe::server_state();
    EXPECT_EQ(after.default_sink, before.default_sink);
    EXPECT_EQ(after.sinks, before.sinks);
    EXPECT_EQ(after.modules, before.modules);
}

// Here the first snapshot precedes the probe's start, so the comparison covers the whole run: what
// the takeover added must be gone again after a normal quit.
TEST_F(GuardRescue, ProbeNormalEndEndsTheWatchdog) {
    probe::ServerState before = probe::server_state();
    probe::Session s;
    ASSERT_TRUE(s.start());
    ASSERT_TRUE(s.wait_running(true, 10000));
    pid_t dog = watchdog_of(s.proc().pid());
    ASSERT_GT(dog, 0);
    ASSERT_TRUE(s.quit());
    EXPECT_TRUE(rig::wait_until([&] { return !running(dog); }, 2000));
    probe::ServerState after = probe::server_state();
    EXPECT_EQ(after.default_sink, before.default_sink);
    EXPECT_EQ(after.sinks, before.sinks);
    EXPECT_EQ(after.modules, before.modules);
}

}  // namespace
