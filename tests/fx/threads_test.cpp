// Readouts from another thread while the audio thread processes: run under TSan to see races.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "fx/params.h"
#include "fx/rack.h"
#include "signals.h"

namespace {

TEST(RackThreads, ReadoutsWhileProcessing) {
    fx::Params p = fx::clean_params();
    for (int m = 0; m < fx::kModuleCount; ++m) p.modules[m] = {true, 1.0f, {1.0f, 1.0f}};
    // One of the echo's two knobs goes to 0 while the other modules keep both at 1, and every
    // module stays on at full mix.
    p.modules[fx::kEcho].knob[0] = 0.0f;
    p.output_db = 6.0f;
    fx::Rack rack;
    rack.set_params(p);

    std::atomic<bool> started{false}, done{false};
    // These plain variables are written by the reader alone while it runs; the main thread looks
    // at them after join(), which orders the accesses, so they need no atomics.
    bool sane = true;
    float seen_peak = 0.0f;
    uint64_t last_limited = 0, last_resets = 0;
    long reads = 0;
    std::thread reader([&] {
        // The main thread spins on this flag before processing, so the reads really overlap the
        // audio work.
        started = true;
        while (!done.load()) {
            float levels[fx::kModuleCount];
            rack.take_levels(levels);
            for (float l : levels) {
                sane &= std::isfinite(l) && l >= 0.0f;
                seen_peak = std::max(seen_peak, l);
            }
            const uint64_t limited = rack.limiter_blocks();
            const uint64_t resets = rack.resets();
            sane &= limited >= last_limited && resets >= last_resets;
            last_limited = limited;
            last_resets = resets;
            ++reads;
        }
    });

    while (!started.load()) std::this_thread::yield();
    fxtest::Signal s = fxtest::noise(1.0f);
    for (int round = 0; round < 4; ++round) {
        fxtest::Signal block = s;
        // Left sample of frame 100 in the third of four rounds. Each round processes its own copy,
        // so the bad value enters once and exactly one reset is expected.
        if (round == 2) block[2 * 100] = INFINITY;
        fxtest::run_into(rack, block);
    }
    done = true;
    reader.join();

    EXPECT_TRUE(sane);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(rack.resets(), 1u);
    EXPECT_GT(rack.limiter_blocks(), 0u);
    EXPECT_LE(last_limited, rack.limiter_blocks());
    EXPECT_GT(seen_peak, 0.0f);
}

}  // namespace
