// When the settings reach the disk: once after a burst of changes has ended, at exit, never
// while nothing changes; and a kill at any moment around a save leaves a file that opens.
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "settings/sealed_file.h"
#include "tests/window/hand.h"
#include "tests/window/window_fixture.h"

namespace {

constexpr int kReverb = 7;

void pause_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

float room_size(const Settings& s) {
    return s.params.modules[kReverb].knob[0];
}

class HandSaving : public WindowTest {};

TEST_F(HandSaving, OneWriteAfterTheLastOfABurstTheRestAtExitNoneWhileIdle) {
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "studio"})) << run.app.log();  // room size 0.4
    const hand::Full f;
    const hand::Hand h(run.id);
    // The start may store the followed device once; after that, nothing changes.
    win::eventually([&] { return run.saves->count() > 0; }, 2500, 50);
    const int at_rest = run.saves->count();
    hand::observe(3000);
    EXPECT_EQ(run.saves->count(), at_rest) << "written while nothing changed";

    // Notches 120 ms apart for longer than the delay: a timer from the first one would fire
    // in the middle of the burst.
    const int notches = 12;
    std::int64_t first = 0, last = 0;
    for (int i = 0; i < notches; ++i) {
        last = hand::now_ms();
        if (i == 0) first = last;
        ASSERT_TRUE(h.wheel(f.knob_x(kReverb), f.knob_y[0], -1, 1));
        if (i + 1 < notches) pause_ms(120);
    }
    ASSERT_GT(last - first, 1200);
    ASSERT_TRUE(run.saves->wait_count(at_rest + 1, 5000)) << "no save after the burst";
    hand::observe(2500);
    const std::vector<std::int64_t> t = run.saves->times();
    ASSERT_EQ(static_cast<int>(t.size()), at_rest + 1) << "a burst, more than one write";
    EXPECT_GE(t.back(), last + 1200) << "written before the delay after the last change ran out";
    EXPECT_LE(t.back(), last + 1200 + 800) << "written long after the delay";
    EXPECT_NEAR(room_size(run.app.saved()), 0.4f + notches * 0.02f, 1e-4);

    // A change still pending at exit is written then.
    ASSERT_TRUE(h.wheel(f.knob_x(kReverb), f.knob_y[0], -1, 1));
    const std::int64_t ask = hand::now_ms();
    run.app.signal(SIGTERM);
    ASSERT_EQ(exit_code(run.app.wait_exit(20000)), 0) << run.app.log();
    // The window's last act and the program's own final save each write once.
    EXPECT_EQ(run.saves->since(ask), 2);
    EXPECT_NEAR(room_size(run.app.saved()), 0.4f + (notches + 1) * 0.02f, 1e-4);
    expect_server_restored();
}

// Killed at once after a change, and at moments around the save that change schedules.
TEST_F(HandSaving, AKillRightAfterAChangeLosesAtMostThatChangeNeverTheFile) {
    std::string tmpl =
        std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
        "/kill-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const std::string config = tmpl;
    const hand::Full f;
    for (const int delay : {0, 1190, 1205, 1220}) {
        SCOPED_TRACE(testing::Message() << "killed " << delay << " ms after the change");
        hand::Program run(config);
        ASSERT_TRUE(run.start({})) << run.app.log();
        const hand::Hand h(run.id);
        const int writes = run.saves->count();
        ASSERT_TRUE(h.wheel(f.knob_x(kReverb), f.knob_y[0], 1, 1));
        ASSERT_TRUE(run.saves->wait_count(writes + 1, 5000));
        const float kept = room_size(run.app.saved());

        ASSERT_TRUE(h.wheel(f.knob_x(kReverb), f.knob_y[0], 1, 1));
        if (delay > 0) pause_ms(delay);
        run.app.signal(SIGKILL);
        ASSERT_NE(run.app.wait_exit(10000), -1);

        Settings s;
        const std::string main = run.app.settings_dir() + "/settings.dat";
        ASSERT_EQ(settings::read_sealed(main, &s), settings::FileState::Read)
            << "the settings file does not open after the kill";
        if (delay == 0)
            EXPECT_FLOAT_EQ(room_size(s), kept);
        else
            EXPECT_TRUE(room_size(s) == kept || std::abs(room_size(s) - (kept - 0.02f)) < 1e-4)
                << room_size(s) << " after " << kept;
        expect_server_restored();
    }
    std::error_code ec;
    std::filesystem::remove_all(config, ec);
}

}  // namespace
