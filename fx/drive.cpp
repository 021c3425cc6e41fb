#include "fx/internal/drive.h"

#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/fast_math.h"
#include "fx/internal/mapping.h"

namespace fx {

void drive_prepare(Drive& s, float /*sample_rate*/) {
    drive_clear(s);
}

void drive_clear(Drive& s) {
    s.lp[0] = s.lp[1] = 0.0f;
}

void drive_process(Drive& s, const Module& m, float sample_rate, float* left, float* right,
                   int frames) {
    const float a = clamp_value(m.knob[0], 0.0f, 1.0f);
    const float b = clamp_value(m.knob[1], 0.0f, 1.0f);
    const float gain = std::pow(10.0f, mapping::drive_db(a) / 20.0f);
    const float makeup = 0.3f / tanh_audio(0.3f * gain);
    const float c = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * mapping::drive_tone_hz(b) /
                                    sample_rate);
    float* io[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        float state = s.lp[ch];
        float* x = io[ch];
        for (int j = 0; j < frames; ++j) {
            const float y = tanh_audio(gain * x[j]) * makeup;
            state += (y - state) * c;
            x[j] = state;
        }
        s.lp[ch] = state;
    }
}

}  // namespace fx
