/*
 * Detects AVX2 and FMA once during static initialisation and keeps a switch for the faster loops,
 * which stays off where the processor lacks either.
 */
#include "fx/simd.h"

#include <atomic>

#include "fx/internal/dispatch.h"

namespace fx::simd {

namespace {

bool detect() {
#if FX_MULTIVERSION
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// Has to precede g_fast, which is initialised from it.
const bool g_available = detect();
std::atomic<bool> g_fast{g_available};

}  // namespace

bool fast_available() {
    return g_available;
}

bool fast() {
    return g_fast.load(std::memory_order_relaxed);
}

void use_fast(bool on) {
    g_fast.store(on && g_available, std::memory_order_relaxed);
}

}  // namespace fx::simd
