// The hand-back of the system's sound when it is not simple: effects switched off and on again in
// quick succession.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

class EngineHandBack : public RigTest {};

std::string sink_of(uint32_t input) {
    for (const rig::SinkInput& in : rig::sink_inputs())
        if (in.index == input) return in.sink_name;
    return "";
}

bool helium(const rig::Analysis& a) {
    return a.rms_db > -30 && std::abs(a.hz - 659.26) < 6.5;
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
    rig::Analysis a = probe::measure_until("speakers.monitor", helium, 6000, 1.0);
    EXPECT_TRUE(helium(a)) << a.rms_db << " dB " << a.hz << " Hz";
    EXPECT_FALSE(p.last().flag("select_output"));

    ASSERT_TRUE(p.quit());
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
    EXPECT_EQ(sink_of(tone.sink_input()), "speakers");
}

}  // namespace
