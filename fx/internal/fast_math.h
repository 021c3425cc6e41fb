// Hyperbolic tangent for the audio path. The C library's tanhf goes through expm1f and costs
// several times an expf; this one is built on expf, with a series near zero where 1 - 2/(e+1)
// would lose relative precision. Error: a few units in the last place.
#pragma once

#include <cmath>

namespace fx {

inline float tanh_audio(float x) {
    const float a = std::fabs(x);
    if (a < 0.1f) {
        const float x2 = x * x;
        return x * (1.0f + x2 * (-1.0f / 3.0f + x2 * (2.0f / 15.0f + x2 * (-17.0f / 315.0f))));
    }
    // Overflow of expf gives infinity and so exactly 1; NaN stays NaN.
    const float t = 1.0f - 2.0f / (std::exp(2.0f * a) + 1.0f);
    return std::copysign(t, x);
}

// The output stage's soft clipper: linear up to 0.9, then a tanh knee that approaches 0.98
// with a continuous slope.
inline float soft_clip_inline(float x) {
    const float a = std::fabs(x);
    if (a <= 0.9f) return x;
    return std::copysign(0.9f + 0.08f * tanh_audio((a - 0.9f) / 0.08f), x);
}

}  // namespace fx
