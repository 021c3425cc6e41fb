#include "fx/internal/chorus.h"

#include <algorithm>
#include <cmath>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
#include "fx/internal/lfo.h"
#include "fx/internal/mapping.h"

namespace fx {

void chorus_prepare(Chorus& s, float sample_rate) {
    for (DelayLine& line : s.line) delay_resize(line, static_cast<size_t>(0.05f * sample_rate));
    chorus_clear(s);
}

void chorus_clear(Chorus& s) {
    for (DelayLine& line : s.line) delay_clear(line);
    s.write[0] = s.write[1] = 0;
}

namespace {

FX_INLINE void chorus_body(Chorus& s, const Module& m, float sample_rate, float* left, float* right,
                           int frames) {
    const float rate = mapping::chorus_rate_hz(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float depth_ms = mapping::chorus_depth_ms(clamp_value(m.knob[1], 0.0f, 1.0f));
    const float f = depth_ms * 0.001f * sample_rate * 0.5f;
    const float h = 0.012f * sample_rate;
    const float step = rate / sample_rate;
    float sn[kLfoChunk], cs[kLfoChunk];
    float p = s.phase;
    int kl = s.write[0], kr = s.write[1];
    for (int start = 0; start < frames; start += kLfoChunk) {
        const int n = std::min(kLfoChunk, frames - start);
        lfo_chunk(p, step, sn, cs, n);
        float* xl = left + start;
        float* xr = right + start;
        for (int j = 0; j < n; ++j) {
            s.line[0].buf[kl] = xl[j];
            s.line[1].buf[kr] = xr[j];
            kl = (kl + 1) & s.line[0].mask;
            kr = (kr + 1) & s.line[1].mask;
            xl[j] = 0.5f * (delay_read(s.line[0], kl, h + f * (1.0f + sn[j])) +
                            delay_read(s.line[0], kl, h + f * (1.0f - sn[j])));
            xr[j] = 0.5f * (delay_read(s.line[1], kr, h + f * (1.0f + cs[j])) +
                            delay_read(s.line[1], kr, h + f * (1.0f - cs[j])));
        }
    }
    s.phase = p;
    s.write[0] = kl;
    s.write[1] = kr;
}

void chorus_base(Chorus& s, const Module& m, float sample_rate, float* left, float* right,
                 int frames) {
    chorus_body(s, m, sample_rate, left, right, frames);
}

#if FX_MULTIVERSION
FX_FAST_TARGET void chorus_fast(Chorus& s, const Module& m, float sample_rate, float* left,
                                float* right, int frames) {
    chorus_body(s, m, sample_rate, left, right, frames);
}
#endif

}  // namespace

void chorus_process(Chorus& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames) {
#if FX_MULTIVERSION
    if (simd::fast()) return chorus_fast(s, m, sample_rate, left, right, frames);
#endif
    chorus_base(s, m, sample_rate, left, right, frames);
}

}  // namespace fx
