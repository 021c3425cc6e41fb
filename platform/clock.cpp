// The one 64-bit millisecond clock of the window and the interface, over a 32-bit counter.
#include <time.h>

#include <mutex>

#include "platform/internal/clock.h"
#include "platform/internal/shared.h"
#include "platform/platform.h"

namespace {

// The interface's helper threads read the clock too; one lock keeps the wrap counted once.
std::mutex g_clock_mtx;
std::uint32_t g_last = 0;
std::uint64_t g_high = 0;

}  // namespace

namespace compat {

// Counts like SDL_GetTicks, but SDL_Quit restarts SDL's counter at zero, which would read as a
// wrap (the window falls back from X11 through SDL_Quit and quits SDL at its end).
std::uint32_t ticks() {
    auto now_ms = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    static const std::uint64_t base = now_ms();
    return static_cast<std::uint32_t>(now_ms() - base);
}

}  // namespace compat

namespace platform {

std::uint64_t clock_extend(std::uint32_t last, std::uint64_t high, std::uint32_t reading) {
    if (reading < last) high += std::uint64_t{1} << 32;
    return high | reading;
}

std::uint64_t ticks_ms() {
    std::lock_guard<std::mutex> lock(g_clock_mtx);
    // Read under the lock so that no reading older than g_last is ever taken for a wrap.
    const std::uint32_t now = compat::ticks();
    const std::uint64_t t = clock_extend(g_last, g_high, now);
    g_last = now;
    g_high = t & ~std::uint64_t{0xFFFFFFFF};
    return t;
}

}  // namespace platform
