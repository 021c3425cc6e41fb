/*
 * Runs a stereo block in place through a two-integrator state-variable filter, as low-pass or
 * high-pass depending on the first knob. The knobs are read once per block, while the cutoff
 * glides towards its target sample by sample. The integrators and the glide persist in the state
 * between blocks.
 */
#include "fx/internal/filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"
#include "fx/internal/mapping.h"

namespace fx {

void filter_prepare(Filter& s, float /*sample_rate*/) {
    filter_clear(s);
}

// Only the integrators are emptied; gs keeps its value, so the glide goes on from where it was.
void filter_clear(Filter& s) {
    for (int c = 0; c < 2; ++c) s.ic1[c] = s.ic2[c] = 0.0f;
}

namespace {

FX_INLINE void filter_body(Filter& s, const Module& m, float sample_rate, float* left, float* right,
                           int frames) {
    const float a = clamp_value(m.knob[0], 0.0f, 1.0f);
    const float b = clamp_value(m.knob[1], 0.0f, 1.0f);
    const bool highpass = mapping::filter_highpass(a);
    // tan grows without bound as fc nears half the sample rate; the cap is 21600 Hz at 48 kHz.
    const float fc = std::min(mapping::filter_hz(a), 0.45f * sample_rate);
    s.target = std::tan(std::numbers::pi_v<float> * fc / sample_rate);
    const float k = 1.0f / mapping::filter_q(b);
    const float g = s.target;
    float gs = s.gs;
    float* io[2] = {left, right};
    for (int j = 0; j < frames; ++j) {
        // Covers 0.4 % of the remaining distance per sample, so about 37 % is left after 250
        // samples. The coefficients depend on gs and must follow it.
        gs += (g - gs) * 0.004f;
        const float a1 = 1.0f / (1.0f + gs * (gs + k));
        const float a2 = gs * a1;
        const float a3 = gs * a2;
        for (int c = 0; c < 2; ++c) {
            const float x = io[c][j];
            const float bp = a1 * s.ic1[c] + a2 * (x - s.ic2[c]);
            const float lp = s.ic2[c] + a2 * s.ic1[c] + a3 * (x - s.ic2[c]);
            s.ic1[c] = 2.0f * bp - s.ic1[c];
            s.ic2[c] = 2.0f * lp - s.ic2[c];
            // The high-pass is the input minus the damped band-pass and the low-pass.
            io[c][j] = highpass ? x - k * bp - lp : lp;
        }
    }
    s.gs = gs;
}

FX_TWO_PATHS(filter_run, filter_body)

}  // namespace

void filter_process(Filter& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames) {
    filter_run(s, m, sample_rate, left, right, frames);
}

}  // namespace fx
