#include "fx/internal/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/mapping.h"
#include "fx/internal/vector_math.h"

namespace fx {

void pitch_prepare(PitchShifter& s, float sample_rate) {
    s.window = 0.05f * sample_rate;
    for (DelayLine& line : s.line) delay_resize(line, static_cast<size_t>(s.window) + 16);
    pitch_clear(s);
}

void pitch_clear(PitchShifter& s) {
    for (DelayLine& line : s.line) delay_clear(line);
    s.write[0] = s.write[1] = 0;
    s.phase = 0.0f;
}

void pitch_process(PitchShifter& s, const Module& m, float /*sample_rate*/, float* left,
                   float* right, int frames) {
    const int semis = mapping::semitones(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float cents = mapping::cents(clamp_value(m.knob[1], 0.0f, 1.0f));
    const float ratio = std::pow(2.0f, (cents + 100.0f * static_cast<float>(semis)) / 1200.0f);
    const float dp = (1.0f - ratio) / s.window;
    const float w = s.window;
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr int kChunk = 64;
    float h1[kChunk], h2[kChunk], s1[kChunk], s2[kChunk];
    float* io[2] = {left, right};
    float h = s.phase;
    int k[2] = {s.write[0], s.write[1]};
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        for (int j = 0; j < n; ++j) {
            h += dp;
            if (h < 0.0f || h >= 1.0f) {  // the fractional part, taken only when it wraps
                h -= std::floor(h);
                if (h >= 1.0f) h = 0.0f;  // a tiny negative sum rounds up to exactly 1
            }
            float g = h + 0.5f;
            if (g >= 1.0f) g -= 1.0f;
            h1[j] = h;
            h2[j] = g;
            s1[j] = kPi * h;
            s2[j] = kPi * g;
        }
        vmath::sin(s1, s1, n);
        vmath::sin(s2, s2, n);
        for (int j = 0; j < n; ++j) {
            const float d1 = h1[j] * w + 2.0f;
            const float d2 = h2[j] * w + 2.0f;
            const float w1 = s1[j] * s1[j];
            const float w2 = s2[j] * s2[j];
            for (int c = 0; c < 2; ++c) {
                float* x = io[c] + start;
                s.line[c].buf[k[c]] = x[j];
                k[c] = (k[c] + 1) & s.line[c].mask;
                const float t1 = delay_read(s.line[c], k[c], d1);
                const float t2 = delay_read(s.line[c], k[c], d2);
                x[j] = t1 * w1 + t2 * w2;
            }
        }
    }
    s.phase = h;
    s.write[0] = k[0];
    s.write[1] = k[1];
}

}  // namespace fx
