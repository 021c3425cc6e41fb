#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tests/audio/rig_util.h"

namespace {

std::vector<float> sine(double hz, float amp, double seconds) {
    size_t n = static_cast<size_t>(seconds * rig::kRate);
    std::vector<float> v(2 * n);
    for (size_t i = 0; i < n; ++i) {
        float s = amp * static_cast<float>(std::sin(2.0 * M_PI * hz * i / rig::kRate));
        v[2 * i] = v[2 * i + 1] = s;
    }
    return v;
}

TEST(RigAnalysis, SineLevelAndFrequency) {
    struct Case {
        double hz;
        float amp;
        double db;
    } cases[] = {{440.0, 0.5f, -9.03}, {659.25, 0.25f, -15.05}, {61.0, 1.0f, -3.01}};
    for (const auto& c : cases) {
        rig::Analysis a = rig::analyze(sine(c.hz, c.amp, 1.5));
        EXPECT_NEAR(a.rms_db, c.db, 0.05) << c.hz;
        EXPECT_NEAR(a.hz, c.hz, c.hz * 0.001) << c.hz;
        EXPECT_EQ(a.dropouts, 0) << c.hz;
        EXPECT_NEAR(a.seconds, 1.4, 1e-6);
    }
}

TEST(RigAnalysis, GapsAndSilence) {
    std::vector<float> v = sine(440.0, 0.5f, 1.0);
    // 20 ms of silence in the middle: four 5 ms windows, give or take the alignment; and 10 ms
    // apart from it, so that only the longer one is the longest gap.
    std::fill(v.begin() + 2 * 24000, v.begin() + 2 * 24960, 0.0f);
    std::fill(v.begin() + 2 * 36000, v.begin() + 2 * 36480, 0.0f);
    rig::Analysis a = rig::analyze(v);
    EXPECT_GE(a.dropouts, 4);
    EXPECT_LE(a.dropouts, 6);
    EXPECT_GE(a.longest_gap_ms, 15.0);
    EXPECT_LE(a.longest_gap_ms, 20.0);

    rig::Analysis quiet = rig::analyze(std::vector<float>(2 * 48000, 0.0f));
    EXPECT_LE(quiet.rms_db, -199.0);
    EXPECT_EQ(quiet.dropouts, 0);

    // Shorter than the lead-in: nothing analysed.
    EXPECT_EQ(rig::analyze(sine(440.0, 0.5f, 0.05)).seconds, 0.0);
}

}  // namespace
