// Volume keys act on the default device, which is the own sink while effects are on: its volume
// and mute must reach the real device as if they had been set there.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class EngineVolume : public RigTest {};

bool set_volume(const std::string& sink, const std::string& v) {
    return rig::pactl({"set-sink-volume", sink, v}).status == 0;
}

// Level on speakers once it has settled near the expected value (or after the time-out).
double level_near(double expected_db, double tol) {
    return rig::measure_until(
               "speakers.monitor",
               [&](const rig::Analysis& a) { return std::abs(a.rms_db - expected_db) < tol; }, 5000,
               0.6)
        .rms_db;
}

// Sound must have arrived before a level counts as settled.
double settled_level() {
    rig::Analysis prev = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& a) { return a.rms_db > -40; }, 5000, 0.6);
    for (int i = 0; i < 8; ++i) {
        rig::Analysis a = rig::measure("speakers.monitor", 0.6);
        if (std::abs(a.rms_db - prev.rms_db) < 0.2) return a.rms_db;
        prev = a;
    }
    return prev.rms_db;
}

TEST_F(EngineVolume, OwnSinkVolumeAndMuteReachTheDevice) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));
    probe::Session p;
    ASSERT_TRUE(p.start({"--preset", "clean"}));
    ASSERT_TRUE(p.wait_running(true, 10000));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));

    const double full = settled_level();
    ASSERT_GT(full, -25.0);

    ASSERT_TRUE(set_volume("speakers", "50%"));
    const double device_half = settled_level();
    ASSERT_TRUE(set_volume("speakers", "100%"));
    ASSERT_NEAR(level_near(full, 0.5), full, 0.5);

    ASSERT_TRUE(set_volume("orvalune", "50%"));
    const double own_half = level_near(device_half, 1.0);
    ASSERT_TRUE(set_volume("orvalune", "100%"));

    EXPECT_LT(device_half, full - 6.0);
    EXPECT_NEAR(own_half, device_half, 1.0);

    ASSERT_EQ(rig::pactl({"set-sink-mute", "orvalune", "1"}).status, 0);
    EXPECT_LT(rig::measure_until(
                  "speakers.monitor", [](const rig::Analysis& a) { return a.rms_db < -70; }, 5000)
                  .rms_db,
              -70.0);
    ASSERT_TRUE(p.wait([](const probe::Status& s) { return s.flag("muted"); }, 3000));
    ASSERT_EQ(rig::pactl({"set-sink-mute", "orvalune", "0"}).status, 0);
    EXPECT_NEAR(level_near(full, 0.5), full, 0.5);

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
}

}  // namespace
