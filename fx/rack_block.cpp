#include "fx/internal/rack_block.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
#include "fx/internal/effects.h"
#include "fx/internal/fast_math.h"

namespace fx {

namespace {

// chain = chain * d + wet * w with mix and fade ramped over the block; the wet buffers keep
// wet * w for the level meter. No reduction inside, so the loop vectorises.
FX_INLINE void blend(float* __restrict cl, float* __restrict cr, float* __restrict wl,
                     float* __restrict wr, int n, float m0, float m1, float g0, float g1) {
    const float inv_n = 1.0f / static_cast<float>(n);
    for (int j = 0; j < n; ++j) {
        const float t = static_cast<float>(j) * inv_n;
        const float m = m0 + t * (m1 - m0);
        const float g = g0 + t * (g1 - g0);
        const float m2 = 2.0f * m;
        const float over = m2 - 1.0f;
        const float w = g * (m2 < 1.0f ? m2 : 1.0f);
        const float d = 1.0f - g * (over > 0.0f ? over : 0.0f);
        wl[j] *= w;
        wr[j] *= w;
        cl[j] = cl[j] * d + wl[j];
        cr[j] = cr[j] * d + wr[j];
    }
}

// Largest |x| of both buffers. Magnitudes compare like their bit patterns, which keeps the
// reduction in integers (vectorised); a NaN comes out as NaN and is then not published.
FX_INLINE float largest_magnitude(const float* __restrict a, const float* __restrict b, int n) {
    int32_t top = 0;
    for (int j = 0; j < n; ++j) {
        int32_t x, y;
        std::memcpy(&x, &a[j], sizeof x);
        std::memcpy(&y, &b[j], sizeof y);
        x &= 0x7fffffff;
        y &= 0x7fffffff;
        top = std::max(top, std::max(x, y));
    }
    float out;
    std::memcpy(&out, &top, sizeof out);
    return out;
}

FX_INLINE void run_modules(RackState& s, int n, float a30, float a15) {
    float* cl = s.chain_l.data();
    float* cr = s.chain_r.data();
    float* wl = s.wet_l.data();
    float* wr = s.wet_r.data();
    for (int i = 0; i < kModuleCount; ++i) {
        const Module& mod = s.params.modules[i];
        const float m0 = s.mix_s[i];
        const float g0 = s.fade[i];
        float g1;
        if (mod.on) {
            g1 = g0 + (1.0f - g0) * (1.0f - a30);
        } else if (g0 < 0.002f) {
            g1 = 0.0f;
        } else {
            g1 = g0 * a30;
        }
        const float m1 = m0 + (clamp_value(mod.mix, 0.0f, 1.0f) - m0) * (1.0f - a15);
        s.fade[i] = g1;
        s.mix_s[i] = m1;

        if (g0 == 0.0f && g1 == 0.0f) {
            if (!s.cleared[i]) {
                kEffects[i].clear(s);
                s.cleared[i] = true;
            }
            s.level[i].exchange(0.0f, std::memory_order_relaxed);
            continue;
        }
        s.cleared[i] = false;
        std::copy(cl, cl + n, wl);
        std::copy(cr, cr + n, wr);
        kEffects[i].process(s, mod, wl, wr, n);

        blend(cl, cr, wl, wr, n, m0, m1, g0, g1);
        const float peak = largest_magnitude(wl, wr, n);
        // A non-finite peak belongs to a block the guard is about to discard.
        if (std::isfinite(peak) && peak > s.level[i].load(std::memory_order_relaxed))
            s.level[i].store(peak, std::memory_order_relaxed);
    }
}

FX_INLINE void apply_amount(RackState& s, int n, float a15) {
    const float a0 = s.amount_s;
    const float a1 = a0 + (clamp_value(s.params.amount, 0.0f, 1.0f) - a0) * (1.0f - a15);
    s.amount_s = a1;
    if (!(a0 < 0.9999f || a1 < 0.9999f)) return;
    const float inv_n = 1.0f / static_cast<float>(n);
    for (int j = 0; j < n; ++j) {
        const float a = a0 + static_cast<float>(j) * inv_n * (a1 - a0);
        s.chain_l[j] = s.in_l[j] + (s.chain_l[j] - s.in_l[j]) * a;
        s.chain_r[j] = s.in_r[j] + (s.chain_r[j] - s.in_r[j]) * a;
    }
}

// Width, gain, limiter and soft clip; returns whether the limiter reduced the gain. Three
// passes, so that only the limiter's envelope stays serial: width and gain into the wet
// buffers (free once the modules have run), the envelope, then interleaving, where the soft
// clipper, linear up to 0.9, touches only the samples above it.
FX_INLINE bool output_stage(RackState& s, float* out, int n, float a15) {
    const float gain_target =
        std::pow(10.0f, clamp_value(s.params.output_db, -30.0f, 6.0f) / 20.0f);
    const float width_target = clamp_value(s.params.width, 0.0f, 2.0f);
    const float g0 = s.gain_s, w0 = s.width_s;
    const float g1 = g0 + (gain_target - g0) * (1.0f - a15);
    const float w1 = w0 + (width_target - w0) * (1.0f - a15);
    s.gain_s = g1;
    s.width_s = w1;
    const float r = std::exp(-1.0f / (0.15f * s.sample_rate));
    const bool limiter = s.params.limiter;
    const float inv_n = 1.0f / static_cast<float>(n);
    const float* __restrict cl = s.chain_l.data();
    const float* __restrict cr = s.chain_r.data();
    float* __restrict ol = s.wet_l.data();
    float* __restrict orr = s.wet_r.data();
    for (int j = 0; j < n; ++j) {
        const float t = static_cast<float>(j) * inv_n;
        const float gain = g0 + t * (g1 - g0);
        const float width = w0 + t * (w1 - w0);
        const float l = cl[j], rr = cr[j];
        const float mid = (l + rr) * 0.5f;
        const float side = width * (l - rr) * 0.5f;
        ol[j] = (mid + side) * gain;
        orr[j] = (mid - side) * gain;
    }
    float env = s.env;
    bool acted = false;
    for (int j = 0; j < n; ++j) {
        const float peak = std::max(std::fabs(ol[j]), std::fabs(orr[j]));
        env = peak > env ? peak : peak * (1.0f - r) + env * r;
        if (limiter && env > 0.9f) {
            const float k = 0.9f / env;
            ol[j] *= k;
            orr[j] *= k;
            acted = true;
        }
    }
    s.env = env;
    int over = 0;
    for (int j = 0; j < n; ++j) {
        out[2 * j] = ol[j];
        out[2 * j + 1] = orr[j];
        // Not "<= 0.9", so that a NaN counts as over, as in soft_clip_inline.
        over |= static_cast<int>(!(std::fabs(ol[j]) <= 0.9f)) |
                static_cast<int>(!(std::fabs(orr[j]) <= 0.9f));
    }
    if (over) {
        for (int j = 0; j < 2 * n; ++j)
            if (!(std::fabs(out[j]) <= 0.9f)) out[j] = soft_clip_inline(out[j]);
    }
    return acted;
}

// Exponent bits all set means infinity or NaN; an integer test the compiler can vectorise.
FX_INLINE bool all_finite(const float* x, int count) {
    uint32_t bad = 0;
    for (int j = 0; j < count; ++j) {
        uint32_t bits;
        std::memcpy(&bits, &x[j], sizeof bits);
        bad |= static_cast<uint32_t>((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}

void clear_all(RackState& s) {
    for (int i = 0; i < kModuleCount; ++i) kEffects[i].clear(s);
    s.env = 0.0f;
}

FX_INLINE void rack_block_body(RackState& s, float* io, int n) {
    if (static_cast<size_t>(n) > s.in_l.size()) {
        // Only a caller bypassing process() can get here; grow once and keep going.
        for (auto* v : {&s.in_l, &s.in_r, &s.chain_l, &s.chain_r, &s.wet_l, &s.wet_r})
            v->resize(static_cast<size_t>(n));
    }
    for (int j = 0; j < n; ++j) {
        s.in_l[j] = s.chain_l[j] = io[2 * j];
        s.in_r[j] = s.chain_r[j] = io[2 * j + 1];
    }
    const float fn = static_cast<float>(n);
    const float a30 = std::exp(-fn / (0.03f * s.sample_rate));
    const float a15 = std::exp(-fn / (0.015f * s.sample_rate));

    run_modules(s, n, a30, a15);
    apply_amount(s, n, a15);
    if (output_stage(s, io, n, a15)) s.limiter_blocks.fetch_add(1, std::memory_order_relaxed);

    if (!all_finite(io, 2 * n)) {
        std::fill(io, io + 2 * n, 0.0f);
        clear_all(s);
        s.resets.fetch_add(1, std::memory_order_relaxed);
    }
}

FX_TWO_PATHS(rack_block_run, rack_block_body)

}  // namespace

void rack_clear_all(RackState& s) {
    clear_all(s);
}

void rack_block(RackState& s, float* io, int n) {
    rack_block_run(s, io, n);
}

}  // namespace fx
