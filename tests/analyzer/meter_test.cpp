#include <gtest/gtest.h>

#include <algorithm>

#include "analyzer/analyzer.h"

namespace {

TEST(ToDb, FloorAndUnity) {
    EXPECT_EQ(analyzer::to_db(0.0f), -140.0f);
    EXPECT_EQ(analyzer::to_db(1e-7f), -140.0f);
    EXPECT_FLOAT_EQ(analyzer::to_db(1.0f), 0.0f);
    EXPECT_NEAR(analyzer::to_db(0.5f), -6.0206f, 1e-3);
}

TEST(PeakMeter, InstantRiseFallAndHeldPeak) {
    analyzer::PeakMeter m;
    m.update(-10.0f, 0.1f);
    EXPECT_FLOAT_EQ(m.value, -10.0f);
    EXPECT_FLOAT_EQ(m.peak, -10.0f);
    EXPECT_FLOAT_EQ(m.hold, 1.2f);

    // dt = 0.25 s is exact in binary, so the 1.2 s hold ends after the fifth step.
    const float dt = 0.25f;
    const float silence = analyzer::to_db(0.0f);
    // Falls at 30 dB/s while the peak mark holds.
    for (int i = 1; i <= 5; ++i) {
        m.update(silence, dt);
        EXPECT_NEAR(m.value, std::max(-66.0f, -10.0f - 30.0f * dt * i), 1e-4) << i;
        EXPECT_FLOAT_EQ(m.peak, -10.0f) << i;
    }
    // Then the mark falls at 15 dB/s down to the floor.
    m.update(silence, dt);
    EXPECT_NEAR(m.peak, -13.75f, 1e-4);
    for (int i = 0; i < 100; ++i) m.update(silence, dt);
    EXPECT_FLOAT_EQ(m.peak, -66.0f);
    EXPECT_FLOAT_EQ(m.value, -66.0f);
}

TEST(PeakMeter, LouderLevelResetsTheHold) {
    analyzer::PeakMeter m;
    m.update(-20.0f, 0.1f);
    m.update(-66.0f, 1.0f);  // hold partly used up
    m.update(-5.0f, 0.1f);
    EXPECT_FLOAT_EQ(m.peak, -5.0f);
    EXPECT_FLOAT_EQ(m.hold, 1.2f);
}

}  // namespace
