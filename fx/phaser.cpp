#include "fx/internal/phaser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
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

namespace {

FX_INLINE void phaser_body(Phaser& s, float fb, float step, float sample_rate, float* left,
                           float* right, int frames) {
    constexpr float kPi = std::numbers::pi_v<float>;
    constexpr float kOffset[2] = {0.0f, 0.25f};
    const float ln15 = std::log(15.0f);
    float p = s.phase;
    // Coefficients first (they follow the LFO only, a vector at a time), then the all-pass
    // chains of both channels side by side, so that the two serial chains overlap.
    constexpr int kChunk = 64;
    float coef[2 * kChunk];
    float arg[2 * kChunk];
    float phase[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        for (int j = 0; j < n; ++j) {
            p += step;
            if (p >= 1.0f) p -= 1.0f;
            phase[j] = p;
        }
        // Both channels in one run of 2n values, the left n first.
        float* a = coef;
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j) arg[c * n + j] = 2.0f * kPi * (phase[j] + kOffset[c]);
        vmath::sin(arg, a, 2 * n);
        // fc = 200 * 15^((s + 1) / 2), then t = tan(pi fc / sr) and a = (t - 1) / (t + 1).
        for (int j = 0; j < 2 * n; ++j) arg[j] = ln15 * ((a[j] + 1.0f) * 0.5f);
        vmath::exp(arg, a, 2 * n);
        for (int j = 0; j < 2 * n; ++j) arg[j] = kPi * (200.0f * a[j]) / sample_rate;
        vmath::tan(arg, a, 2 * n);
        for (int j = 0; j < 2 * n; ++j) a[j] = (a[j] - 1.0f) / (a[j] + 1.0f);
        const float* al_of = coef;
        const float* ar_of = coef + n;
        float* xl = left + start;
        float* xr = right + start;
        float yl = s.last[0], yr = s.last[1];
        // Local copies: the states stay in registers instead of going through memory that
        // might alias the samples.
        float zl[6], zr[6];
        for (int st = 0; st < 6; ++st) zl[st] = s.z[0][st], zr[st] = s.z[1][st];
        for (int j = 0; j < n; ++j) {
            const float al = al_of[j], ar = ar_of[j];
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
        for (int st = 0; st < 6; ++st) s.z[0][st] = zl[st], s.z[1][st] = zr[st];
        s.last[0] = yl;
        s.last[1] = yr;
    }
    s.phase = p;
}

// The all-pass chain is one serial dependency through six stages and the feedback each frame;
// FMA makes every link one operation instead of two.
FX_TWO_PATHS(phaser_run, phaser_body)

}  // namespace

void phaser_process(Phaser& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames) {
    const float rate = mapping::phaser_rate_hz(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float fb = 0.8f * clamp_value(m.knob[1], 0.0f, 1.0f);
    const float step = rate / sample_rate;
    phaser_run(s, fb, step, sample_rate, left, right, frames);
}

}  // namespace fx
