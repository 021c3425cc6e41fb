// Two builds of one loop. A hot loop is written once as an always-inline body and wrapped
// twice: a plain function for baseline x86-64 and one marked FX_FAST_TARGET, for which the
// compiler uses AVX2 and contracts a * b + c into one FMA (one rounding instead of two). The
// caller picks one with fx::simd::fast(), once per block.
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
