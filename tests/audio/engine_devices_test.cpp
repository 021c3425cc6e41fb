// Output devices on the real server: the device listing, a chosen device, one that vanishes and
// comes back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class EngineDevices : public RigTest {};

// The code stays -1 when the program could not be started at all, which matches neither the 0 nor
// the 1 the tests expect.
struct ListRun {
    int code = -1;
    std::string out;
    double seconds = 0;
};

// "Orvalune --devices" with a private configuration directory; pulse_server overrides the
// server the program looks for.
ListRun list_devices(const std::string& pulse_server = "") {
    ListRun r;
    std::string exe = rig::built("Orvalune");
    if (exe.empty()) return r;
    std::string config =
        std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
        "/devices-XXXXXX";
    if (!mkdtemp(config.data())) return r;
    // Going through env sets the variables for the child alone and leaves the test process as it
    // is. The assignments have to come before the program's path.
    std::vector<std::string> argv = {"env", "XDG_CONFIG_HOME=" + config};
    if (!pulse_server.empty()) argv.push_back("PULSE_SERVER=" + pulse_server);
    argv.push_back(exe);
    argv.push_back("--devices");
    // The clock covers the program's run only, not the making and removing of the directory.
    auto t0 = std::chrono::steady_clock::now();
    rig::RunResult run = rig::run(argv, 15000);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.code = run.status;
    r.out = run.out;
    rig::run({"rm", "-rf", config});
    return r;
}

// One expected line of the listing. The name is padded to 60 columns, so "speakers" gets 52 blanks
// before the separating one; the tests compare whole lines, so the widths must match the program's
// exactly.
std::string row(const char* mark, const char* name, const char* desc) {
    char line[256];
    std::snprintf(line, sizeof line, "%s %-60s %s\n", mark, name, desc);
    return line;
}

TEST_F(EngineDevices, ListingMarksTheFollowedDevice) {
    ListRun r = list_devices();
    EXPECT_EQ(r.code, 0);
    // The comparison is exact, so it also depends on the server listing the speakers before the
    // headphones.
    EXPECT_EQ(r.out, row("*", "speakers", "Speakers") + row(" ", "headphones", "Headphones"));
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

// While another instance holds the sound, the listing still finds the server and its devices.
TEST_F(EngineDevices, ListingWhileAnInstanceRuns) {
    probe::Session p;
    ASSERT_TRUE(p.start());
    ASSERT_TRUE(p.wait_running(true, 10000));
    ListRun r = list_devices();
    EXPECT_EQ(r.code, 0);
    // The server's default is now the engine's own sink, yet the mark stays on the speakers and
    // the own sink is not listed.
    EXPECT_EQ(r.out, row("*", "speakers", "Speakers") + row(" ", "headphones", "Headphones"));
    EXPECT_TRUE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "orvalune");
    ASSERT_TRUE(p.quit());
}

// A plain TEST without the rig fixture: the path given leads to no server, so none has to be
// running.
TEST(EngineDevicesNoServer, ListingWithoutServerSaysSo) {
    ListRun r = list_devices("unix:/nonexistent/orvalune-test/native");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "Kein Tonserver erreichbar.\n");
    EXPECT_LT(r.seconds, 6.0);
}

// Both level and pitch count: 440 Hz is the frequency the tests give their tone, so noise or
// another sound at full level does not pass.
bool loud(const rig::Analysis& a) {
    return a.rms_db > -25 && std::abs(a.hz - 440) < 5;
}
// Pitch is left out, as silence has none worth checking. A level between -60 and -25 dB is neither
// quiet nor loud and fails both checks.
bool quiet(const rig::Analysis& a) {
    return a.rms_db < -60;
}

TEST_F(EngineDevices, ChosenDeviceVanishesAndReturns) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    // The clean preset keeps the tone at its 440 Hz, which loud() relies on.
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));

    ASSERT_TRUE(p.send("output headphones"));
    ASSERT_TRUE(
        p.wait([](const probe::Status& s) { return s.get("output") == "headphones"; }, 5000));
    EXPECT_TRUE(loud(rig::measure_until("headphones.monitor", loud, 6000)));
    EXPECT_TRUE(quiet(rig::measure("speakers.monitor", 0.5)));

    ASSERT_TRUE(rig::control("unplug", "headphones"));
    // All of this must hold in one status: the missing device is reported while the sound already
    // plays on the followed one.
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return s.flag("no_device") && s.get("output") == "speakers" &&
                   s.get("follow") == "speakers" && s.flag("active");
        },
        5000))
        << p.proc().lines().back();
    EXPECT_TRUE(loud(rig::measure_until("speakers.monitor", loud, 6000)));

    ASSERT_TRUE(rig::control("plug", "headphones"));
    // No new command was sent since the unplugging, so the engine must have kept the choice of the
    // headphones by itself.
    ASSERT_TRUE(p.wait(
        [](const probe::Status& s) {
            return !s.flag("no_device") && s.get("output") == "headphones" && s.flag("active");
        },
        5000))
        << p.proc().lines().back();
    EXPECT_TRUE(loud(rig::measure_until("headphones.monitor", loud, 6000)));
    // Polled, unlike the first check of the speakers, because here they were playing until a
    // moment ago.
    EXPECT_TRUE(quiet(rig::measure_until("speakers.monitor", quiet, 3000)));

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

// The followed device goes away: the other one stands in. It comes back: the sound follows the
// user's choice back, and the hand-back at the end makes it the default again.
TEST_F(EngineDevices, FollowedDeviceUnpluggedAndBack) {
    // The tests after this one expect the devices in their first order.
    struct Reorder {
        // Runs on a failed ASSERT too, hence the plug first. A replugged device gets a higher
        // index: with speakers 0 and headphones 1, the speakers may return as 5, and replugging
        // the headphones then puts them behind again. Declared before the tone and the session, it
        // is destroyed after both.
        ~Reorder() {
            rig::control("plug", "speakers");
            if (rig::find_sink("speakers").index < rig::find_sink("headphones").index) return;
            rig::control("unplug", "headphones");
            rig::control("plug", "headphones");
        }
    } reorder;
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    // No output was chosen here, so everything below rests on the engine following the default.
    ASSERT_EQ(p.last().get("follow"), "speakers");
    EXPECT_TRUE(loud(rig::measure_until("speakers.monitor", loud, 6000)));

    // Unlike with a chosen device, output and follow move together and no_device stays off. The
    // predicate keeps its own copy of the name and so does not depend on the caller's string.
    auto plays_on = [](const std::string& dev) {
        return [dev](const probe::Status& s) {
            return s.flag("active") && s.get("output") == dev && s.get("follow") == dev &&
                   !s.flag("no_device");
        };
    };
    ASSERT_TRUE(rig::control("unplug", "speakers"));
    ASSERT_TRUE(p.wait(plays_on("headphones"), 5000)) << p.proc().lines().back();
    EXPECT_TRUE(loud(rig::measure_until("headphones.monitor", loud, 6000)));

    ASSERT_TRUE(rig::control("plug", "speakers"));
    EXPECT_TRUE(p.wait(plays_on("speakers"), 5000)) << p.proc().lines().back();
    EXPECT_TRUE(loud(rig::measure_until("speakers.monitor", loud, 6000)));
    EXPECT_TRUE(quiet(rig::measure_until("headphones.monitor", quiet, 3000)));

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

}  // namespace
