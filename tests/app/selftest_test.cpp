// The self-test's measurements and verdicts: a broken output must never measure as a good
// one, and failures must reach the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "app/internal/selftest_checks.h"
#include "app/internal/selftest_signals.h"

namespace {

using selftest::Signal;

// The expected value is the largest absolute difference from the frame in c.from on, or infinity
// once a sample there is not finite.
TEST(SelftestSignals, DeviationCountsEveryBadSampleFromTheFrameOn) {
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
    // The sign flips with each sample, so averaging without squaring would give zero here instead
    // of 0.5.
    for (std::size_t i = s.size() / 2; i < s.size(); ++i) s[i] = i % 2 ? 0.5f : -0.5f;
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.0, 0.5), 0.0);
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.5, 1.0), 0.5);
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.5, 3.0), 0.5);  // end clipped to the signal
    EXPECT_DOUBLE_EQ(selftest::rms(s, 0.25, 0.75), 0.5 / std::sqrt(2.0));
    EXPECT_EQ(selftest::rms(s, 2.0, 3.0), 0.0);  // empty range
    EXPECT_EQ(selftest::rms(s, 0.7, 0.7), 0.0);
}

// What a function wrote to standard output, and its return value.
struct Captured {
    std::string out;
    int result;
};

// Small outputs only: they must fit the pipe's buffer.
template <typename Fn>
Captured capture(Fn fn) {
    // The -1 stays when no pipe can be made; it matches neither exit code the cases expect, so the
    // failure shows.
    Captured c{"", -1};
    int fds[2];
    if (pipe(fds) != 0) return c;
    // Keeps the real standard output open under another descriptor while the pipe takes its place.
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Descriptor 1 is now the only write end, which the read loop below relies on to finish.
    close(fds[1]);
    // Nothing reads the pipe until fn returns. Text still held in a stdio buffer at that point
    // would miss the pipe, so fn has to flush what it prints.
    c.result = fn();
    // Restoring standard output also closes the last write end; without that, read() would wait
    // forever instead of reporting the end.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) c.out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    return c;
}

// The result is a pass or fail code, not a count: summary(3) prints the 3 but returns 1.
TEST(SelftestVerdicts, LinesAndExitCodes) {
    struct Case {
        int (*fn)();
        const char* out;
        int result;
    } cases[] = {
        {[] { return selftest::verdict(true); }, "  OK\n", 0},
        {[] { return selftest::verdict(false); }, "  FEHLER\n", 1},
        {[] { return selftest::summary(0); }, "\nAlles in Ordnung.\n", 0},
        {[] { return selftest::summary(3); }, "\n3 FEHLER\n", 1},
    };
    for (const Case& c : cases) {
        const Captured got = capture(c.fn);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.result, c.result) << c.out;
    }
}

}  // namespace
