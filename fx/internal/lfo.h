// The modulation oscillator of chorus and flanger: sine and cosine of a phase in turns, a chunk
// at a time so that the vector maths can do the work.
#pragma once

#include <numbers>

#include "fx/internal/vector_math.h"

namespace fx {

constexpr int kLfoChunk = 64;

// Advances phase (0..1) by step per frame for n <= kLfoChunk frames; writes sin and cos.
inline void lfo_chunk(float& phase, float step, float* sn, float* cs, int n) {
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    float arg[kLfoChunk];
    float p = phase;
    for (int j = 0; j < n; ++j) {
        p += step;
        if (p >= 1.0f) p -= 1.0f;
        arg[j] = kTwoPi * p;
    }
    phase = p;
    vmath::sin(arg, sn, n);
    vmath::cos(arg, cs, n);
}

}  // namespace fx
