// Two builds of one loop. A hot loop is written once as an always-inline body (FX_INLINE);
// FX_TWO_PATHS(run, body) wraps it twice, as a plain function for baseline x86-64 and as one for
// which the compiler uses AVX2 and contracts a * b + c into one FMA (one rounding instead of
// two), and defines run(), which calls the one fx::simd picked, once a call (once a block).
#pragma once

#include "fx/simd.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define FX_MULTIVERSION 1
#define FX_FAST_TARGET __attribute__((target("avx2,fma")))
#else
#define FX_MULTIVERSION 0
#define FX_FAST_TARGET
#endif

#define FX_INLINE inline __attribute__((always_inline))

// Templates, so that each build takes the body's own parameter list; used inside an unnamed
// namespace, so that every build stays local to its file.
#if FX_MULTIVERSION
#define FX_TWO_PATHS(run, body)                \
    template <class... A>                      \
    void run##_base(A&&... a) {                \
        body(a...);                            \
    }                                          \
    template <class... A>                      \
    FX_FAST_TARGET void run##_fast(A&&... a) { \
        body(a...);                            \
    }                                          \
    template <class... A>                      \
    void run(A&&... a) {                       \
        if (::fx::simd::fast())                \
            run##_fast(a...);                  \
        else                                   \
            run##_base(a...);                  \
    }
#else
#define FX_TWO_PATHS(run, body) \
    template <class... A>       \
    void run(A&&... a) {        \
        body(a...);             \
    }
#endif
