#include "fx/phaser.h"

#include <cmath>
#include <numbers>

#include "fx/clamp.h"
#include "fx/mapping.h"

namespace fx {

void phaser_clear(Phaser& s) {
    for (auto& channel : s.z)
        for (float& z : channel) z = 0.0f;
    s.last[0] = s.last[1] = 0.0f;
}

void phaser_process(Phaser& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames) {
    const float rate = mapping::phaser_rate_hz(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float fb = 0.8f * clamp_value(m.knob[1], 0.0f, 1.0f);
    const float step = rate / sample_rate;
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float kOffset[2] = {0.0f, 0.25f};
    float* io[2] = {left, right};
    float p = s.phase;
    for (int j = 0; j < frames; ++j) {
        p += step;
        if (p >= 1.0f) p -= 1.0f;
        for (int c = 0; c < 2; ++c) {
            const float sn = std::sin(2.0f * kPi * (p + kOffset[c]));
            const float fc = 200.0f * std::pow(15.0f, (sn + 1.0f) * 0.5f);
            const float t = std::tan(kPi * fc / sample_rate);
            const float a = (t - 1.0f) / (t + 1.0f);
            float u = io[c][j] + fb * s.last[c];
            float* z = s.z[c];
            for (int st = 0; st < 6; ++st) {
                const float y = a * u + z[st];
                z[st] = u - a * y;
                u = y;
            }
            s.last[c] = u;
            io[c][j] = u;
        }
    }
    s.phase = p;
}

}  // namespace fx
