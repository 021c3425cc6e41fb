#include "fx/flanger.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/clamp.h"
#include "fx/mapping.h"
#include "fx/vector_math.h"

namespace fx {

void flanger_prepare(Flanger& s, float sample_rate) {
    for (DelayLine& line : s.line) delay_resize(line, static_cast<size_t>(0.02f * sample_rate));
    flanger_clear(s);
}

void flanger_clear(Flanger& s) {
    for (DelayLine& line : s.line) delay_clear(line);
    s.write[0] = s.write[1] = 0;
}

void flanger_process(Flanger& s, const Module& m, float sample_rate, float* left, float* right,
                     int frames) {
    const float rate = mapping::flanger_rate_hz(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float fb = 0.92f * clamp_value(m.knob[1], 0.0f, 1.0f);
    const float swing = 0.005f * sample_rate * 0.5f;
    const float base = 0.0003f * sample_rate + 1.0f;
    const float step = rate / sample_rate;
    constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
    constexpr int kChunk = 64;
    float arg[kChunk], sn[kChunk], cs[kChunk];
    float p = s.phase;
    int kl = s.write[0], kr = s.write[1];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        for (int j = 0; j < n; ++j) {
            p += step;
            if (p >= 1.0f) p -= 1.0f;
            arg[j] = kTwoPi * p;
        }
        vmath::sin(arg, sn, n);
        vmath::cos(arg, cs, n);
        float* xl = left + start;
        float* xr = right + start;
        for (int j = 0; j < n; ++j) {
            const float yl = delay_read(s.line[0], kl, (sn[j] + 1.0f) * swing + base);
            const float yr = delay_read(s.line[1], kr, (cs[j] + 1.0f) * swing + base);
            s.line[0].buf[kl] = xl[j] + fb * yl;
            s.line[1].buf[kr] = xr[j] + fb * yr;
            kl = (kl + 1) & s.line[0].mask;
            kr = (kr + 1) & s.line[1].mask;
            xl[j] = yl;
            xr[j] = yr;
        }
    }
    s.phase = p;
    s.write[0] = kl;
    s.write[1] = kr;
}

}  // namespace fx
