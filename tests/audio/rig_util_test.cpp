#include <gtest/gtest.h>

#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class RigUtil : public RigTest {};

TEST_F(RigUtil, FakeDevicesAndDefault) {
    rig::Sink sp = rig::find_sink("speakers");
    rig::Sink hp = rig::find_sink("headphones");
    EXPECT_EQ(sp.description, "Speakers");
    EXPECT_EQ(sp.monitor, "speakers.monitor");
    EXPECT_EQ(hp.description, "Headphones");
    EXPECT_EQ(rig::default_sink(), "speakers");
}

// The measuring chain itself: what an application plays on a device is found on that device's
// monitor at the frequency and level it was played with, and not on the other device.
TEST_F(RigUtil, ToneArrivesOnItsDeviceOnly) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.5f, "speakers", "rig tone"));
    ASSERT_NE(tone.sink_input(), rig::kNone);
    bool listed = false;
    for (const auto& in : rig::sink_inputs())
        if (in.index == tone.sink_input())
            listed = in.sink_name == "speakers" && in.app_name == "rig tone";
    EXPECT_TRUE(listed);

    // A starved machine's PipeWire drops a block now and then, also without the engine; the chain
    // must still give a clean second within a few.
    rig::Analysis on = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& a) { return a.dropouts == 0; }, 5000, 1.0);
    ASSERT_GT(on.seconds, 0.9);
    EXPECT_NEAR(on.hz, 440.0, 4.4);
    EXPECT_NEAR(on.rms_db, -9.03, 0.5);
    EXPECT_EQ(on.dropouts, 0);

    rig::Analysis off = rig::measure("headphones.monitor", 0.5);
    ASSERT_GT(off.seconds, 0.4);
    EXPECT_LT(off.rms_db, -80.0);
}

// A stream started without a device follows the default.
TEST_F(RigUtil, UnpinnedToneFollowsDefault) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(1000.0, 0.25f));
    ASSERT_TRUE(rig::wait_until(
        [&] {
            for (const auto& in : rig::sink_inputs())
                if (in.index == tone.sink_input()) return in.sink_name == "speakers";
            return false;
        },
        2000));
    rig::Analysis a = rig::measure("speakers.monitor", 0.5);
    EXPECT_NEAR(a.hz, 1000.0, 10.0);
    EXPECT_NEAR(a.rms_db, -15.05, 0.5);
}

TEST_F(RigUtil, UnplugAndPlugADevice) {
    ASSERT_TRUE(rig::control("unplug", "headphones"));
    EXPECT_TRUE(rig::wait_until([] { return !rig::has_sink("headphones"); }, 2000));
    ASSERT_TRUE(rig::control("plug", "headphones"));
    EXPECT_TRUE(rig::wait_until([] { return rig::has_sink("headphones"); }, 2000));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

}  // namespace
