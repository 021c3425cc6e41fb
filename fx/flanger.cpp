/*
 * Replaces each channel with a copy of itself read from a short, sweeping delay, and feeds that
 * copy back into the delay line. Work goes in chunks, with the LFO values computed ahead of the
 * samples that use them. Phase and write positions carry over between blocks, and flanger_prepare
 * must have sized the lines first.
 */
#include "fx/internal/flanger.h"

#include <algorithm>
#include <cmath>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
#include "fx/internal/lfo.h"
#include "fx/internal/mapping.h"

namespace fx {

void flanger_prepare(Flanger& s, float sample_rate) {
    for (DelayLine& line : s.line) delay_resize(line, static_cast<size_t>(0.02f * sample_rate));
    flanger_clear(s);
}

// The phase is left alone, so the sweep continues after a clear.
void flanger_clear(Flanger& s) {
    for (DelayLine& line : s.line) delay_clear(line);
    s.write[0] = s.write[1] = 0;
}

namespace {

FX_INLINE void flanger_body(Flanger& s, const Module& m, float sample_rate, float* left,
                            float* right, int frames) {
    const float rate = mapping::flanger_rate_hz(clamp_value(m.knob[0], 0.0f, 1.0f));
    // Staying below 1 makes the feedback die away even at full knob.
    const float fb = 0.92f * clamp_value(m.knob[1], 0.0f, 1.0f);
    const float swing = 0.005f * sample_rate * 0.5f;
    // The tap is read before the current sample is written, so it must lie at least one sample
    // back; the added 1 ensures that. At 48 kHz the delay sweeps from 15.4 to 255.4 samples.
    const float base = 0.0003f * sample_rate + 1.0f;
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

FX_TWO_PATHS(flanger_run, flanger_body)

}  // namespace

void flanger_process(Flanger& s, const Module& m, float sample_rate, float* left, float* right,
                     int frames) {
    flanger_run(s, m, sample_rate, left, right, frames);
}

}  // namespace fx
