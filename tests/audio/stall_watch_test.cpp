// The playback's view of gaps in the recording, on a made-up clock.
#include "audio/internal/stall_watch.h"

#include <gtest/gtest.h>

namespace {

using audio::stall_watch::Clock;
using audio::stall_watch::Watch;
namespace sw = audio::stall_watch;

Clock::time_point at(int ms) {
    return Clock::time_point{} + std::chrono::hours(1) + std::chrono::milliseconds(ms);
}

// Blocks every 10 ms up to `until`, starting at `from`.
void blocks(Watch& w, int from, int until) {
    for (int t = from; t <= until; t += 10) sw::on_block(w, at(t));
}

TEST(StallWatch, SteadyBlocksNeitherRefillNorSilenceUnderflows) {
    Watch w;
    blocks(w, 0, 5000);
    EXPECT_FALSE(sw::take_refill(w, at(5000)));
    EXPECT_TRUE(sw::underflow_counts(w, at(5005)));
    // A late block (a starved machine) is no gap yet.
    sw::on_block(w, at(5400));
    EXPECT_FALSE(sw::take_refill(w, at(6000)));
    EXPECT_TRUE(sw::underflow_counts(w, at(5405)));
}

TEST(StallWatch, AGapRefillsOnceAfterTheCatchUp) {
    Watch w;
    blocks(w, 0, 1000);
    blocks(w, 7000, 7200);  // the server was stopped for six seconds
    EXPECT_FALSE(sw::take_refill(w, at(7200))) << "still inside the catch-up";
    EXPECT_TRUE(sw::take_refill(w, at(7250)));
    EXPECT_FALSE(sw::take_refill(w, at(7260))) << "once per gap";
    blocks(w, 7260, 9000);
    EXPECT_FALSE(sw::take_refill(w, at(9000)));
    // The next gap refills again.
    blocks(w, 12000, 12300);
    EXPECT_TRUE(sw::take_refill(w, at(12300)));
}

TEST(StallWatch, UnderflowsAroundAGapDoNotCount) {
    struct Case {
        int underflow_ms;
        bool counts;
    };
    // Blocks until 1000 ms, none until 7000 ms, then steady again.
    const Case cases[] = {
        {1200, true},                  // a short pause is no gap yet
        {1600, false},                 // silent: there was nothing to play
        {6999, false}, {7001, false},  // the catch-up's underflows
        {8990, false}, {9010, true},   // two seconds on, the machine is judged again
    };
    for (const Case& c : cases) {
        Watch w;
        blocks(w, 0, 1000);
        if (c.underflow_ms > 7000) blocks(w, 7000, c.underflow_ms);
        EXPECT_EQ(sw::underflow_counts(w, at(c.underflow_ms)), c.counts) << c.underflow_ms;
    }
}

TEST(StallWatch, ANewRecordingForgetsTheOldOnesGap) {
    Watch w;
    blocks(w, 0, 1000);
    sw::reset(w);
    sw::on_block(w, at(9000));  // the first block of the new recording
    EXPECT_FALSE(sw::take_refill(w, at(9500)));
    EXPECT_TRUE(sw::underflow_counts(w, at(9005)));
    // Before its first block an underflow counts as it always did.
    Watch fresh;
    EXPECT_TRUE(sw::underflow_counts(fresh, at(0)));
}

}  // namespace
