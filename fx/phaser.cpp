#include "fx/internal/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/mapping.h"
#include "fx/internal/vector_math.h"

namespace fx {

void phaser_prepare(Phaser& s, float /*sample_rate*/) {
    phaser_clear(s);
}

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
    const float ln15 = std::log(15.0f);
    float p = s.phase;
    // Coefficients first (they follow the LFO only, four lanes at a time), then the all-pass
    // chains of both channels side by side, so that the two serial chains overlap.
    constexpr int kChunk = 64;
    float coef[2][kChunk];
    float arg[kChunk];
    float phase[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        for (int j = 0; j < n; ++j) {
            p += step;
            if (p >= 1.0f) p -= 1.0f;
            phase[j] = p;
        }
        for (int c = 0; c < 2; ++c) {
            float* a = coef[c];
            for (int j = 0; j < n; ++j) arg[j] = 2.0f * kPi * (phase[j] + kOffset[c]);
            vmath::sin(arg, a, n);
            // fc = 200 * 15^((s + 1) / 2), then t = tan(pi fc / sr) and a = (t - 1) / (t + 1).
            for (int j = 0; j < n; ++j) arg[j] = ln15 * ((a[j] + 1.0f) * 0.5f);
            vmath::exp(arg, a, n);
            for (int j = 0; j < n; ++j) arg[j] = kPi * (200.0f * a[j]) / sample_rate;
            vmath::tan(arg, a, n);
            for (int j = 0; j < n; ++j) a[j] = (a[j] - 1.0f) / (a[j] + 1.0f);
        }
        float* xl = left + start;
        float* xr = right + start;
        float yl = s.last[0], yr = s.last[1];
        float* zl = s.z[0];
        float* zr = s.z[1];
        for (int j = 0; j < n; ++j) {
            const float al = coef[0][j], ar = coef[1][j];
            float ul = xl[j] + fb * yl;
            float ur = xr[j] + fb * yr;
            for (int st = 0; st < 6; ++st) {
                const float vl = al * ul + zl[st];
                const float vr = ar * ur + zr[st];
                zl[st] = ul - al * vl;
                zr[st] = ur - ar * vr;
                ul = vl;
                ur = vr;
            }
            yl = xl[j] = ul;
            yr = xr[j] = ur;
        }
        s.last[0] = yl;
        s.last[1] = yr;
    }
    s.phase = p;
}

}  // namespace fx
