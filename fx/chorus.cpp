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

// delay_read on a bare buffer; k may run past the mask, which the masking takes care of.
FX_INLINE float read_at(const float* buf, int mask, int k, float delay) {
    const int whole = static_cast<int>(delay);
    const float frac = 1.0f - (delay - static_cast<float>(whole));
    const int i = k - whole - 1;
    const float a = buf[i & mask];
    const float b = buf[(i + 1) & mask];
    return a + (b - a) * frac;
}

FX_INLINE void chorus_body(Chorus& s, const Module& m, float sample_rate, float* left, float* right,
                           int frames) {
    const float rate = mapping::chorus_rate_hz(clamp_value(m.knob[0], 0.0f, 1.0f));
    const float depth_ms = mapping::chorus_depth_ms(clamp_value(m.knob[1], 0.0f, 1.0f));
    const float f = depth_ms * 0.001f * sample_rate * 0.5f;
    const float h = 0.012f * sample_rate;
    const float step = rate / sample_rate;
    float sn[kLfoChunk], cs[kLfoChunk];
    float p = s.phase;
    // Both lines share one write index. Every tap is at least h behind it, so when a chunk is
    // shorter than that and the longest tap plus a chunk fits in the line, no tap reads a
    // sample the same chunk writes later: the chunk is written first and then read in one
    // vectorisable pass.
    const int mask = s.line[0].mask;
    const bool ahead = h >= static_cast<float>(kLfoChunk + 2) &&
                       h + 2.0f * f + static_cast<float>(kLfoChunk + 2) < static_cast<float>(mask);
    float* bl = s.line[0].buf.data();
    float* br = s.line[1].buf.data();
    int k = s.write[0];
    for (int start = 0; start < frames; start += kLfoChunk) {
        const int n = std::min(kLfoChunk, frames - start);
        lfo_chunk(p, step, sn, cs, n);
        float* xl = left + start;
        float* xr = right + start;
        if (ahead) {
            for (int j = 0; j < n; ++j) {
                bl[(k + j) & mask] = xl[j];
                br[(k + j) & mask] = xr[j];
            }
            for (int j = 0; j < n; ++j) {
                const int kj = k + j + 1;
                xl[j] = 0.5f * (read_at(bl, mask, kj, h + f * (1.0f + sn[j])) +
                                read_at(bl, mask, kj, h + f * (1.0f - sn[j])));
                xr[j] = 0.5f * (read_at(br, mask, kj, h + f * (1.0f + cs[j])) +
                                read_at(br, mask, kj, h + f * (1.0f - cs[j])));
            }
            k = (k + n) & mask;
            continue;
        }
        for (int j = 0; j < n; ++j) {
            bl[k] = xl[j];
            br[k] = xr[j];
            k = (k + 1) & mask;
            xl[j] = 0.5f * (read_at(bl, mask, k, h + f * (1.0f + sn[j])) +
                            read_at(bl, mask, k, h + f * (1.0f - sn[j])));
            xr[j] = 0.5f * (read_at(br, mask, k, h + f * (1.0f + cs[j])) +
                            read_at(br, mask, k, h + f * (1.0f - cs[j])));
        }
    }
    s.phase = p;
    s.write[0] = s.write[1] = k;
}

FX_TWO_PATHS(chorus_run, chorus_body)

}  // namespace

void chorus_process(Chorus& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames) {
    chorus_run(s, m, sample_rate, left, right, frames);
}

}  // namespace fx
