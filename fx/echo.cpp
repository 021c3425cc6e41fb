#include "fx/internal/echo.h"

#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/mapping.h"

namespace fx {

void echo_prepare(Echo& s, float sample_rate) {
    for (DelayLine& line : s.line) delay_resize(line, static_cast<size_t>(1.3f * sample_rate));
    echo_clear(s);
    s.time = 0.0f;
}

void echo_clear(Echo& s) {
    for (DelayLine& line : s.line) delay_clear(line);
    s.write[0] = s.write[1] = 0;
    s.lp[0] = s.lp[1] = 0.0f;
}

namespace {

// Baseline arithmetic only: with FMA the glide of the delay time rounds differently every frame,
// and at delays of tens of thousands of samples one rounding step is a few thousandths of a
// sample, a difference the speed gain would not pay for.
void echo_body(Echo& s, const Module& m, float sample_rate, float* left, float* right, int frames) {
    const float target =
        mapping::echo_ms(clamp_value(m.knob[0], 0.0f, 1.0f)) * 0.001f * sample_rate;
    if (s.time <= 0.0f) s.time = target;
    const float fb = 0.85f * clamp_value(m.knob[1], 0.0f, 1.0f);
    const float c = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 5000.0f / sample_rate);
    float ts = s.time;
    float ll = s.lp[0], lr = s.lp[1];
    // Both lines share one write index and one delay, so the tap is split once for both.
    float* bl = s.line[0].buf.data();
    float* br = s.line[1].buf.data();
    const int mask = s.line[0].mask;
    int k = s.write[0];
    auto frame = [&](int j, int whole, float frac) {
        const int i = k - whole - 1;
        const int a = i & mask, b = (i + 1) & mask;
        const float yl = bl[a] + (bl[b] - bl[a]) * frac;
        const float yr = br[a] + (br[b] - br[a]) * frac;
        ll += (yl - ll) * c;
        lr += (yr - lr) * c;
        bl[k] = left[j] + fb * lr;
        br[k] = right[j] + fb * ll;
        k = (k + 1) & mask;
        left[j] = yl;
        right[j] = yr;
    };
    if (ts + (target - ts) * 0.0004f == ts) {
        // The glide has settled: a step leaves the time where it is, so it stays there for the
        // whole block, and so does the tap's split.
        const int whole = static_cast<int>(ts);
        const float frac = 1.0f - (ts - static_cast<float>(whole));
        for (int j = 0; j < frames; ++j) frame(j, whole, frac);
    } else {
        for (int j = 0; j < frames; ++j) {
            ts += (target - ts) * 0.0004f;
            const int whole = static_cast<int>(ts);
            frame(j, whole, 1.0f - (ts - static_cast<float>(whole)));
        }
    }
    s.time = ts;
    s.lp[0] = ll;
    s.lp[1] = lr;
    s.write[0] = s.write[1] = k;
}

}  // namespace

void echo_process(Echo& s, const Module& m, float sample_rate, float* left, float* right,
                  int frames) {
    echo_body(s, m, sample_rate, left, right, frames);
}

}  // namespace fx
