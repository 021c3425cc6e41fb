#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/internal/clock.h"
#include "platform/platform.h"

namespace {

constexpr std::uint64_t kWrap = std::uint64_t{1} << 32;

TEST(Clock, ExtendsAcrossTheWrap) {
    struct Case {
        std::uint32_t last;
        std::uint64_t high;
        std::uint32_t reading;
        std::uint64_t want;
    };
    const Case cases[] = {
        {0, 0, 0, 0},                                // first reading
        {100, 0, 250, 250},                          // normal step
        {250, 0, 250, 250},                          // same reading is no wrap
        {0xFFFFFFF0u, 0, 5, kWrap | 5},              // counter wrapped
        {0xFFFFFFFFu, 0, 0, kWrap},                  // wrapped onto zero
        {7, kWrap, 9, kWrap | 9},                    // high part kept
        {0xFFFFFFFFu, 3 * kWrap, 1, 4 * kWrap | 1},  // second and later wraps
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::clock_extend(c.last, c.high, c.reading), c.want)
            << c.last << " -> " << c.reading;
}

TEST(Clock, FeedingItsOwnOutputBackStaysMonotonic) {
    // The clock keeps (last, high) from its previous result; a run over a wrap must never step
    // back.
    const std::uint32_t readings[] = {0xFFFFFF00u, 0xFFFFFFFEu, 3, 3, 1000, 0xFFFFFFFFu, 2};
    std::uint32_t last = 0;
    std::uint64_t high = 0, prev = 0;
    for (std::uint32_t r : readings) {
        const std::uint64_t t = platform::clock_extend(last, high, r);
        EXPECT_GE(t, prev);
        prev = t;
        last = r;
        high = t & ~std::uint64_t{0xFFFFFFFF};
    }
    EXPECT_EQ(prev, 2 * kWrap | 2);
}

TEST(Clock, ConcurrentReadersNeverSeeASpuriousWrap) {
    // A reader that slipped an older counter value past a newer one would count a wrap.
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&bad] {
            std::uint64_t prev = platform::ticks_ms();
            for (int i = 0; i < 20000; ++i) {
                const std::uint64_t t = platform::ticks_ms();
                if (t < prev || t >= kWrap) bad = true;
                prev = t;
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(bad);
}

TEST(Clock, KeepsCountingAcrossSdlQuit) {
    // SDL_Quit restarts SDL's own counter; the window quits SDL on its X11 fallback and its end.
    ASSERT_EQ(SDL_Init(SDL_INIT_TIMER), 0);
    const std::uint64_t begin = platform::ticks_ms();
    while (platform::ticks_ms() < begin + 30) SDL_Delay(1);
    const std::uint64_t before = platform::ticks_ms();
    SDL_Quit();
    const std::uint64_t after = platform::ticks_ms();
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 10000u);
}

}  // namespace
