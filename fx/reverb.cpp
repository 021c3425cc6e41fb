/*
 * Mixes the left and right inputs to mono, feeds that to eight damped feedback combs a channel and
 * sends each channel's comb sum through four all-pass filters in series, leaving only the wet
 * signal in the caller's buffers. reverb_prepare sizes the delay lines for a sample rate and has
 * to run before reverb_process, since it also sets the chunk length that the processing loop steps
 * by. Line contents, positions and filter states live in Reverb and carry over between chunks and
 * calls.
 */
#include "fx/internal/reverb.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "fx/internal/clamp.h"
#include "fx/internal/dispatch.h"

namespace fx {

namespace {

constexpr int kComb[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAp[4] = {556, 441, 341, 225};
// Added to the second channel's tunings. Both channels get the same mono input, so this offset
// alone makes their outputs differ.
constexpr int kSpread[2] = {0, 23};

// A chunk is never longer than the shortest line, so within a chunk no line reads what it
// wrote: a chunk's reads are one or two contiguous runs of old values, and the all-passes run
// over the whole chunk at once. Only the combs' damping filters stay serial; the sixteen of
// them (eight a channel) run four to a vector, frame by frame.
constexpr int kChunk = 64;
constexpr int kCombs = 16;

// At 48000 Hz, tuning 1116 with spread 0 gives 1214.69, cut to 1214. The floor of 1 keeps a line
// from being empty at very low rates, and with it the chunk length from being 0.
size_t tuned_length(int tuning, int spread, float sample_rate) {
    const auto n = static_cast<size_t>((tuning + spread) * double(sample_rate) / 44100.0);
    return std::max<size_t>(n, 1);
}

// Needs index < len and n <= len, so that it wraps once at most: with len 100, index 90 and n 64,
// 10 values come from the end and 54 from the start.
FX_INLINE void read_ring(const float* buf, int len, int index, float* out, int n) {
    const int first = std::min(n, len - index);
    std::memcpy(out, buf + index, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(out + first, buf, sizeof(float) * static_cast<size_t>(n - first));
}

FX_INLINE void write_ring(float* buf, int len, int index, const float* in, int n) {
    const int first = std::min(n, len - index);
    std::memcpy(buf + index, in, sizeof(float) * static_cast<size_t>(first));
    std::memcpy(buf, in + first, sizeof(float) * static_cast<size_t>(n - first));
}

// Reads the old value and stores the new one in the same place. An impulse of 1 into an empty line
// comes out as -1 at once, then as 1 when the position returns, leaving 0.5 in the line.
FX_INLINE void allpass_run(float* __restrict buf, float* __restrict x, int n) {
    for (int j = 0; j < n; ++j) {
        const float out = buf[j];
        buf[j] = x[j] + out * 0.5f;
        x[j] = out - x[j];
    }
}

#if defined(__SSE2__)
using V4 = __m128;
FX_INLINE V4 splat(float x) {
    return _mm_set1_ps(x);
}
// Rows r0..r3 of four floats become columns.
FX_INLINE void transpose(const float* src, int src_stride, float* dst, int dst_stride) {
    // Aligned loads: each row must start on a 16-byte boundary, which the alignas arrays and the
    // steps of four in reverb_chunk ensure.
    V4 a = _mm_load_ps(src), b = _mm_load_ps(src + src_stride);
    V4 c = _mm_load_ps(src + 2 * src_stride), d = _mm_load_ps(src + 3 * src_stride);
    _MM_TRANSPOSE4_PS(a, b, c, d);
    _mm_store_ps(dst, a);
    _mm_store_ps(dst + dst_stride, b);
    _mm_store_ps(dst + 2 * dst_stride, c);
    _mm_store_ps(dst + 3 * dst_stride, d);
}
FX_INLINE V4 load4(const float* p) {
    return _mm_load_ps(p);
}
FX_INLINE void store4(float* p, V4 v) {
    _mm_store_ps(p, v);
}
#else
struct V4 {
    float v[4];
};
FX_INLINE V4 splat(float x) {
    return {{x, x, x, x}};
}
FX_INLINE V4 operator*(V4 a, V4 b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
}
FX_INLINE V4 operator+(V4 a, V4 b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
FX_INLINE void transpose(const float* src, int src_stride, float* dst, int dst_stride) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) dst[c * dst_stride + r] = src[r * src_stride + c];
}
FX_INLINE V4 load4(const float* p) {
    return {{p[0], p[1], p[2], p[3]}};
}
FX_INLINE void store4(float* p, V4 v) {
    for (int i = 0; i < 4; ++i) p[i] = v.v[i];
}
#endif

// One chunk of both channels: in is the mono input, out_l/out_r receive the wet output.
FX_INLINE void reverb_chunk(Reverb& s, const float* in, float* out_l, float* out_r, int n, float g,
                            float d) {
    alignas(16) float by_comb[kCombs][kChunk];
    alignas(16) float by_frame[kChunk][kCombs];
    alignas(16) float sum[2][kChunk];
    // Rounded up to whole blocks of four for transpose: 50 gives 52. kChunk is a multiple of 4, so
    // this stays inside the arrays.
    const int padded = (n + 3) & ~3;
    for (int c = 0; c < kCombs; ++c) {
        const ReverbComb& cb = s.comb[c / 8][c % 8];
        read_ring(cb.buf.data(), static_cast<int>(cb.buf.size()), cb.index, by_comb[c], n);
        for (int j = n; j < padded; ++j) by_comb[c][j] = 0.0f;
    }
    // Summed before the new line contents replace by_comb below: the output is what the combs
    // held, not what they take in.
    for (int ch = 0; ch < 2; ++ch) {
        float* acc = sum[ch];
        const float(*o)[kChunk] = by_comb + 8 * ch;
        for (int j = 0; j < n; ++j)
            acc[j] = o[0][j] + o[1][j] + o[2][j] + o[3][j] + o[4][j] + o[5][j] + o[6][j] + o[7][j];
    }
    for (int j = 0; j < padded; j += 4)
        for (int q = 0; q < kCombs; q += 4)
            transpose(&by_comb[q][j], kChunk, &by_frame[j][q], kCombs);

    // state = out * (1 - d) + state * d; the line takes in + state * g.
    const V4 keep = splat(1.0f - d), damp = splat(d), room = splat(g);
    // Vector q holds four combs of channel q / 2: q = 3 is combs 4 to 7 of channel 1, columns 12
    // to 15 of by_frame.
    V4 st[4];
    for (int q = 0; q < 4; ++q) {
        alignas(16) float init[4];
        for (int k = 0; k < 4; ++k) init[k] = s.comb[q / 2][(q % 2) * 4 + k].state;
        st[q] = load4(init);
    }
    for (int j = 0; j < n; ++j) {
        const V4 x = splat(in[j]);
        for (int q = 0; q < 4; ++q) {
            // With d = 0.3 and a state of 0, an old value of 1 makes the state 0.7, and the line
            // takes the input plus 0.7 * g.
            st[q] = load4(&by_frame[j][4 * q]) * keep + st[q] * damp;
            store4(&by_frame[j][4 * q], x + st[q] * room);
        }
    }
    for (int q = 0; q < 4; ++q) {
        alignas(16) float last[4];
        store4(last, st[q]);
        for (int k = 0; k < 4; ++k) s.comb[q / 2][(q % 2) * 4 + k].state = last[k];
    }

    for (int j = 0; j < padded; j += 4)
        for (int q = 0; q < kCombs; q += 4)
            transpose(&by_frame[j][q], kCombs, &by_comb[q][j], kChunk);
    for (int c = 0; c < kCombs; ++c) {
        ReverbComb& cb = s.comb[c / 8][c % 8];
        const int len = static_cast<int>(cb.buf.size());
        // Goes to the positions just read, so a value returns after the full length of its line.
        write_ring(cb.buf.data(), len, cb.index, by_comb[c], n);
        cb.index += n;
        // One subtraction is enough because n never exceeds len: 1200 + 64 in a line of 1214
        // becomes 50.
        if (cb.index >= len) cb.index -= len;
    }

    float* out[2] = {out_l, out_r};
    for (int ch = 0; ch < 2; ++ch) {
        float* x = sum[ch];
        for (ReverbAllpass& ap : s.allpass[ch]) {
            const int len = static_cast<int>(ap.buf.size());
            // The line is updated in place, so a wrap splits the run in two; without one the
            // second run is empty.
            const int first = std::min(n, len - ap.index);
            allpass_run(ap.buf.data() + ap.index, x, first);
            allpass_run(ap.buf.data(), x + first, n - first);
            ap.index += n;
            if (ap.index >= len) ap.index -= len;
        }
        for (int j = 0; j < n; ++j) out[ch][j] = x[j] * 1.4f;
    }
}

FX_INLINE void reverb_body(Reverb& s, float* left, float* right, int frames, float g, float d) {
    float in[kChunk];
    for (int start = 0; start < frames; start += s.chunk) {
        const int n = std::min(s.chunk, frames - start);
        // Mixed into a local array first, since reverb_chunk writes its output over these same
        // frames.
        for (int j = 0; j < n; ++j) in[j] = (left[start + j] + right[start + j]) * 0.015f;
        reverb_chunk(s, in, left + start, right + start, n, g, d);
    }
}

FX_TWO_PATHS(reverb_run, reverb_body)

}  // namespace

void reverb_prepare(Reverb& s, float sample_rate) {
    // Ends as the smaller of kChunk and the shortest line: 64 at 44100 Hz, where that line has 225
    // values, but 40 at 8000 Hz.
    size_t shortest = kChunk;
    for (int c = 0; c < 2; ++c) {
        for (int i = 0; i < 8; ++i) {
            s.comb[c][i].buf.assign(tuned_length(kComb[i], kSpread[c], sample_rate), 0.0f);
            s.comb[c][i].index = 0;
            s.comb[c][i].state = 0.0f;
            shortest = std::min(shortest, s.comb[c][i].buf.size());
        }
        for (int i = 0; i < 4; ++i) {
            s.allpass[c][i].buf.assign(tuned_length(kAp[i], kSpread[c], sample_rate), 0.0f);
            s.allpass[c][i].index = 0;
            shortest = std::min(shortest, s.allpass[c][i].buf.size());
        }
    }
    s.chunk = static_cast<int>(shortest);
}

// Positions stay as they are, since in a line of zeros the starting point makes no difference.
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
    // Feedback runs from 0.7 to 0.98. The damping filter passes a constant signal at full level,
    // so a factor below 1 is what makes the tail die away.
    const float g = 0.28f * clamp_value(m.knob[0], 0.0f, 1.0f) + 0.7f;
    const float d = 0.6f * clamp_value(m.knob[1], 0.0f, 1.0f);
    reverb_run(s, left, right, frames, g, d);
}

}  // namespace fx
