/*
 * Amplifies a stereo block, bends it through a tanh curve and smooths the result with a one-pole
 * low-pass per channel, all in place. drive_process turns the knobs into gain, makeup and filter
 * coefficient once per block, then drive_run picks the build of drive_body that does the samples.
 * Only the two low-pass states carry over from one block to the next.
 */
#include "fx/internal/drive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
#include "fx/internal/fast_math.h"
#include "fx/internal/mapping.h"
#include "fx/internal/vector_math.h"

namespace fx {

void drive_prepare(Drive& s, float /*sample_rate*/) {
    drive_clear(s);
}

void drive_clear(Drive& s) {
    s.lp[0] = s.lp[1] = 0.0f;
}

namespace {

// tanh_audio a chunk at a time: the exponentials go through the vector maths, the rest is a
// select the compiler can vectorise.
FX_INLINE void drive_body(Drive& s, float gain, float makeup, float c, float* left, float* right,
                          int frames) {
    constexpr int kChunk = 64;
    float e[kChunk], y[kChunk];
    float* io[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        float state = s.lp[ch];
        for (int start = 0; start < frames; start += kChunk) {
            const int n = std::min(kChunk, frames - start);
            float* x = io[ch] + start;
            // Prepares tanh|v| = 1 - 2 / (exp(2|v|) + 1). For v = -1 the exponential is 7.389,
            // giving 0.762, and copysign below restores the minus.
            for (int j = 0; j < n; ++j) e[j] = 2.0f * std::fabs(gain * x[j]);
            vmath::exp(e, e, n);
            for (int j = 0; j < n; ++j) {
                const float v = gain * x[j];
                const float v2 = v * v;
                const float series =
                    v * (1.0f + v2 * (-1.0f / 3.0f + v2 * (2.0f / 15.0f + v2 * (-17.0f / 315.0f))));
                const float t = std::copysign(1.0f - 2.0f / (e[j] + 1.0f), v);
                // Near zero the exponential form subtracts two almost equal numbers and loses
                // precision, so below 0.1 the Taylor series of tanh takes over.
                y[j] = (std::fabs(v) < 0.1f ? series : t) * makeup;
            }
            for (int j = 0; j < n; ++j) {
                // Each output needs the one before it, so this runs apart from the loops that can
                // be vectorised.
                state += (y[j] - state) * c;
                x[j] = state;
            }
        }
        s.lp[ch] = state;
    }
}

FX_TWO_PATHS(drive_run, drive_body)

}  // namespace

void drive_process(Drive& s, const Module& m, float sample_rate, float* left, float* right,
                   int frames) {
    const float a = clamp_value(m.knob[0], 0.0f, 1.0f);
    const float b = clamp_value(m.knob[1], 0.0f, 1.0f);
    const float gain = std::pow(10.0f, mapping::drive_db(a) / 20.0f);
    // Makes an input of 0.3 leave the curve at 0.3 whatever the gain: at gain 10, tanh(3) = 0.995
    // and makeup is about 0.301.
    const float makeup = 0.3f / tanh_audio(0.3f * gain);
    const float c = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * mapping::drive_tone_hz(b) /
                                    sample_rate);
    drive_run(s, gain, makeup, c, left, right, frames);
}

}  // namespace fx
