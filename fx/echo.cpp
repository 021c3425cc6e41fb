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

void echo_process(Echo& s, const Module& m, float sample_rate, float* left, float* right,
                  int frames) {
    const float target =
        mapping::echo_ms(clamp_value(m.knob[0], 0.0f, 1.0f)) * 0.001f * sample_rate;
    if (s.time <= 0.0f) s.time = target;
    const float fb = 0.85f * clamp_value(m.knob[1], 0.0f, 1.0f);
    const float c = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * 5000.0f / sample_rate);
    float ts = s.time;
    float ll = s.lp[0], lr = s.lp[1];
    int kl = s.write[0], kr = s.write[1];
    for (int j = 0; j < frames; ++j) {
        ts += (target - ts) * 0.0004f;
        const float yl = delay_read(s.line[0], kl, ts);
        const float yr = delay_read(s.line[1], kr, ts);
        ll += (yl - ll) * c;
        lr += (yr - lr) * c;
        s.line[0].buf[kl] = left[j] + fb * lr;
        s.line[1].buf[kr] = right[j] + fb * ll;
        kl = (kl + 1) & s.line[0].mask;
        kr = (kr + 1) & s.line[1].mask;
        left[j] = yl;
        right[j] = yr;
    }
    s.time = ts;
    s.lp[0] = ll;
    s.lp[1] = lr;
    s.write[0] = kl;
    s.write[1] = kr;
}

}  // namespace fx
