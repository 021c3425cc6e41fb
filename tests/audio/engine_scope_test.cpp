// The engine in this process: with effects off it only listens to the device's monitor and the
// tap shows what plays there; with effects on the tap shows the processed sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/engine.h"
#include "fx/params.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

// Peak of the newest 4800 tap frames once the serial has moved on, or -1.
float tap_peak_after(uint64_t serial, int timeout_ms) {
    std::vector<float> l(4800), r(4800);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < until) {
        uint64_t now = 0;
        if (audio::tap(l.data(), r.data(), 4800, nullptr, &now) && now > serial + 50) {
            float peak = 0;
            for (int i = 0; i < 4800; ++i)
                peak = std::max(peak, std::max(std::fabs(l[i]), std::fabs(r[i])));
            if (peak > 0.1f) return peak;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

uint64_t serial_now() {
    uint64_t s = 0;
    float x;
    audio::tap(&x, &x, 0, nullptr, &s);
    return s;
}

bool wait_status(bool active, int timeout_ms) {
    return rig::wait_until(
        [&] {
            audio::Status s = audio::status();
            return s.state == 1 && s.active == active;
        },
        timeout_ms);
}

class EngineScope : public RigTest {};

TEST_F(EngineScope, TapFollowsTheDeviceWhenOffAndTheProcessedSoundWhenOn) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.25f, "", "rig tone"));

    audio::set_params(fx::clean_params());
    audio::set_active(false);
    ASSERT_TRUE(audio::start(true));
    ASSERT_TRUE(wait_status(false, 10000));
    EXPECT_EQ(audio::status().output, "speakers");
    EXPECT_FALSE(rig::has_sink("orvalune"));
    float off_peak = tap_peak_after(serial_now(), 6000);
    EXPECT_NEAR(off_peak, 0.25f, 0.02f);

    audio::set_active(true);
    ASSERT_TRUE(wait_status(true, 10000));
    EXPECT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 3000));
    float on_peak = tap_peak_after(serial_now(), 6000);
    EXPECT_NEAR(on_peak, 0.25f, 0.03f);
    float pl = 0, pr = 0;
    audio::take_peaks(&pl, &pr);
    EXPECT_GT(pl, 0.2f);
    EXPECT_GT(pr, 0.2f);

    audio::stop();
    EXPECT_FALSE(rig::has_sink("orvalune"));
    EXPECT_EQ(rig::default_sink(), "speakers");
}

}  // namespace
