// The self-test's measurements: a broken output must never measure as a good one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/selftest_signals.h"

namespace {

using selftest::Signal;

// Each case checks an altered copy of the same input: 0.45 against 0.2 must give 0.25, and a
// single NaN or infinite sample must give infinity.
TEST(SelftestSignals, DeviationCountsEveryBadSampleFromTheFrameOn) {
    // NaN compares false with every number, so a plain running maximum would pass over it; the
    // cases expect infinity instead.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Signal in = {0.1f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f};
    struct Case {
        Signal out;
        std::size_t from;
        float expected;
    } cases[] = {
        {in, 0, 0.0f},
        {{0.1f, 0.1f, 0.2f, 0.45f, 0.3f, 0.3f}, 0, 0.25f},
        {{0.9f, 0.1f, 0.2f, 0.2f, 0.3f, 0.3f}, 1, 0.0f},  // before the frame: not counted
        {{0.1f, 0.1f, nan, 0.2f, 0.3f, 0.3f}, 0, inf},
        {{0.1f, 0.1f, 0.2f, 0.2f, 0.3f, -inf}, 2, inf},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(selftest::max_deviation(c.out, in, c.from), c.expected) << c.from;
}

TEST(SelftestSignals, RmsOverAClippedRange) {
    Signal s(static_cast<std::size_t>(selftest::kRate) * 2, 0.0f);  // 1 s
    // Silence, then samples alternating between -0.5 and 0.5: their mean is zero but their RMS is
    // 0.5. From 0.25 to 0.75 s half the samples are silent, so the result is sqrt(0.25 / 2), about
    // 0.354.
    for (std::size_t i = s.size() / 2; i < s.size(); ++i) s[i] = i % 2 ? 0.5f : -0.5f;
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.5, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.5, 3.0), 0.5);  // end clipped to the signal
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.25, 0.75), 0.5 / std::sqrt(2.0));
    EXPECT_EQ(selftest::rms(s, 2.0, 3.0), 0.0);  // empty range
    EXPECT_EQ(selftest::rms(s, 0.7, 0.7), 0.0);
}

}  // namespace
