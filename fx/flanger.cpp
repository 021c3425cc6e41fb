#include "fx/flanger.h"

#include <cmath>
#include <numbers>

#include "fx/clamp.h"
#include "fx/mapping.h"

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
    float p = s.phase;
    int kl = s.write[0], kr = s.write[1];
    for (int j = 0; j < frames; ++j) {
        p += step;
        if (p >= 1.0f) p -= 1.0f;
        const float sn = std::sin(kTwoPi * p);
        const float cs = std::cos(kTwoPi * p);
        const float yl = delay_read(s.line[0], kl, (sn + 1.0f) * swing + base);
        const float yr = delay_read(s.line[1], kr, (cs + 1.0f) * swing + base);
        s.line[0].buf[kl] = left[j] + fb * yl;
        s.line[1].buf[kr] = right[j] + fb * yr;
        kl = (kl + 1) & s.line[0].mask;
        kr = (kr + 1) & s.line[1].mask;
        left[j] = yl;
        right[j] = yr;
    }
    s.phase = p;
    s.write[0] = kl;
    s.write[1] = kr;
}

}  // namespace fx
