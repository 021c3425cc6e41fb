#include "fx/internal/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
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

namespace {

// Both lines share one write index (they start together and advance together), so each tap's
// split into whole and fraction is done once a frame for both channels. The second tap sits half
// a window further on, so its weight sin^2(pi (h + 1/2)) = cos^2(pi h) = 1 - sin^2(pi h): one
// sine a frame.
FX_INLINE void pitch_body(PitchShifter& s, float dp, float* left, float* right, int frames) {
    const float w = s.window;
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr int kChunk = 64;
    float h1[kChunk], h2[kChunk], s1[kChunk];
    float* bl = s.line[0].buf.data();
    float* br = s.line[1].buf.data();
    const int mask = s.line[0].mask;
    float h = s.phase;
    int k = s.write[0];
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
        }
        vmath::sin(s1, s1, n);
        float* xl = left + start;
        float* xr = right + start;
        for (int j = 0; j < n; ++j) {
            bl[k] = xl[j];
            br[k] = xr[j];
            k = (k + 1) & mask;
            const float w1 = s1[j] * s1[j];
            const float w2 = 1.0f - w1;
            // As delay_read: whole and fraction split before they meet the index.
            const float d1 = h1[j] * w + 2.0f;
            const float d2 = h2[j] * w + 2.0f;
            const int whole1 = static_cast<int>(d1), whole2 = static_cast<int>(d2);
            const float f1 = 1.0f - (d1 - static_cast<float>(whole1));
            const float f2 = 1.0f - (d2 - static_cast<float>(whole2));
            const int i1 = k - whole1 - 1, i2 = k - whole2 - 1;
            const int a1 = i1 & mask, b1 = (i1 + 1) & mask;
            const int a2 = i2 & mask, b2 = (i2 + 1) & mask;
            const float l1 = bl[a1] + (bl[b1] - bl[a1]) * f1;
            const float l2 = bl[a2] + (bl[b2] - bl[a2]) * f2;
            const float r1 = br[a1] + (br[b1] - br[a1]) * f1;
            const float r2 = br[a2] + (br[b2] - br[a2]) * f2;
            xl[j] = l1 * w1 + l2 * w2;
            xr[j] = r1 * w1 + r2 * w2;
        }
    }
    s.phase = h;
    s.write[0] = s.write[1] = k;
}

FX_TWO_PATHS(pitch_run, pitch_body)

}  // namespace

void pitch_process(PitchShifter& s, const Module& m, float /*sample_rate*/, float* left,
                   float* right, int frames) {
    const int semis = mapping::semitones(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float cents = mapping::cents(clamp_value(m.knob[1], 0.0f, 1.0f));
    const float ratio = std::pow(2.0f, (cents + 100.0f * static_cast<float>(semis)) / 1200.0f);
    const float dp = (1.0f - ratio) / s.window;
    pitch_run(s, dp, left, right, frames);
}

}  // namespace fx
