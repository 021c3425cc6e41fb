#include "fx/internal/reverb.h"

#include <algorithm>

#include "fx/internal/clamp.h"

namespace fx {

namespace {

constexpr int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAp[4] = {556, 441, 341, 225};
constexpr int kSpread[2] = {0, 23};

// Chunks are shorter than the shortest all-pass, so within a chunk an all-pass never reads what
// it wrote and can run over the whole chunk at once.
constexpr int kChunk = 64;

size_t tuned_length(int tuning, int spread, float sample_rate) {
    const auto n = static_cast<size_t>((tuning + spread) * double(sample_rate) / 44100.0);
    return std::max<size_t>(n, 1);
}

// The eight combs of a channel run side by side, frame by frame: their filter states are
// independent chains that the processor overlaps.
void run_combs(ReverbComb (&combs)[8], const float* in, float* sum, int n, float g, float d) {
    float* buf[8];
    int len[8], idx[8];
    float state[8];
    for (int c = 0; c < 8; ++c) {
        buf[c] = combs[c].buf.data();
        len[c] = static_cast<int>(combs[c].buf.size());
        idx[c] = combs[c].index;
        state[c] = combs[c].state;
    }
    const float keep = 1.0f - d;
    for (int j = 0; j < n; ++j) {
        float s = 0.0f;
        for (int c = 0; c < 8; ++c) {
            const float out = buf[c][idx[c]];
            state[c] = out * keep + state[c] * d;
            buf[c][idx[c]] = in[j] + state[c] * g;
            if (++idx[c] == len[c]) idx[c] = 0;
            s += out;
        }
        sum[j] = s;
    }
    for (int c = 0; c < 8; ++c) {
        combs[c].index = idx[c];
        combs[c].state = state[c];
    }
}

void run_allpass(ReverbAllpass& ap, float* x, int n) {
    float* buf = ap.buf.data();
    const int len = static_cast<int>(ap.buf.size());
    int idx = ap.index;
    for (int j = 0; j < n; ++j) {
        const float out = buf[idx];
        buf[idx] = x[j] + out * 0.5f;
        x[j] = out - x[j];
        if (++idx == len) idx = 0;
    }
    ap.index = idx;
}

}  // namespace

void reverb_prepare(Reverb& s, float sample_rate) {
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 8; ++i) {
            s.comb[c][i].buf.assign(tuned_length(kComb[i], kSpread[c], sample_rate), 0.0f);
            s.comb[c][i].index = 0;
            s.comb[c][i].state = 0.0f;
        }
        for (int i = 0; i < 4; ++i) {
            s.allpass[c][i].buf.assign(tuned_length(kAp[i], kSpread[c], sample_rate), 0.0f);
            s.allpass[c][i].index = 0;
        }
    }
}

void reverb_clear(Reverb& s) {
    for (auto& channel : s.comb) {
        for (ReverbComb& cb : channel) {
            std::fill(cb.buf.begin(), cb.buf.end(), 0.0f);
            cb.state = 0.0f;
        }
    }
    for (auto& channel : s.allpass) {
        for (ReverbAllpass& ap : channel) std::fill(ap.buf.begin(), ap.buf.end(), 0.0f);
    }
}

void reverb_process(Reverb& s, const Module& m, float /*sample_rate*/, float* left, float* right,
                    int frames) {
    const float g = 0.28f * clamp_value(m.knob[0], 0.0f, 1.0f) + 0.7f;
    const float d = 0.6f * clamp_value(m.knob[1], 0.0f, 1.0f);
    float* io[2] = {left, right};
    float in[kChunk];
    float acc[kChunk];
    for (int start = 0; start < frames; start += kChunk) {
        const int n = std::min(kChunk, frames - start);
        for (int j = 0; j < n; ++j) in[j] = (left[start + j] + right[start + j]) * 0.015f;
        for (int c = 0; c < 2; ++c) {
            run_combs(s.comb[c], in, acc, n, g, d);
            for (ReverbAllpass& ap : s.allpass[c]) run_allpass(ap, acc, n);
            float* out = io[c] + start;
            for (int j = 0; j < n; ++j) out[j] = acc[j] * 1.4f;
        }
    }
}

}  // namespace fx
