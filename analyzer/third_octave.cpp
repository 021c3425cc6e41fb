/*
 * Computes third-octave levels from a block of samples with a windowed FFT whose twiddles are laid
 * out stage by stage. The window, bit-reversal and twiddle tables are written once and then only
 * read, so threads transform in parallel in their own buffers. The band table is different: it
 * belongs to one sample rate at a time, so compute takes the lock after the FFT and keeps it while
 * it checks the rate, rebuilds the table if needed and sums the bands.
 */
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "analyzer/analyzer.h"

namespace analyzer {

const float kBarFreq[kBands] = {20,   25,   31.5f, 40,    50,    63,    80,   100,
                                125,  160,  200,   250,   315,   400,   500,  630,
                                800,  1000, 1250,  1600,  2000,  2500,  3150, 4000,
                                5000, 6300, 8000,  10000, 12500, 16000, 20000};

namespace {

constexpr int kHalf = kFftSize / 2;
constexpr double kPowerScale = 1572864.0;  // 1.5 * 1024^2: full-scale sine sums to ~0 dB
// -140 dB before the tilt, the same level that bands beyond Nyquist report.
constexpr double kFloor = 1e-14;

struct Band {
    double tilt = 0;
    bool beyond_nyquist = false;
    bool single = false;
    int bin = 0;
    double scale = 1;
    int first = 1;
    int last = 0;
};

struct Plan {
    double window[kFftSize];
    double cos_t[kHalf];
    double sin_t[kHalf];
    int bitrev[kFftSize];
    // The twiddles of each stage side by side (half = 1, 2, ..., 2048), for unit-stride loops.
    double stage_cos[kFftSize - 1];
    // 1 + 2 + ... + 2048 = 4095 entries; the stage with a given half starts at index half - 1.
    double stage_sin[kFftSize - 1];
    // Guards the band table and its rate: a caller at another rate rewrites it.
    std::mutex bands_mtx;
    // A flag of its own, so the first call builds the table whatever its rate, even when that is 0
    // like the initial bands_rate.
    bool bands_built = false;
    float bands_rate = 0.0f;
    Band bands[kBands];
};

Plan& plan() {
    static Plan* p = [] {
        auto* pl = new Plan;
        const double two_pi = 2.0 * M_PI;
        pl->window[0] = 0.0;
        for (int i = 1; i < kFftSize; ++i)
            pl->window[i] = 0.5 - 0.5 * std::cos(two_pi * i / (kFftSize - 1));
        for (int k = 0; k < kHalf; ++k) {
            pl->cos_t[k] = std::cos(-two_pi * k / kFftSize);
            pl->sin_t[k] = std::sin(-two_pi * k / kFftSize);
        }
        for (int i = 0; i < kFftSize; ++i) {
            int r = 0;
            for (int b = 0; b < 12; ++b)
                if (i & (1 << b)) r |= 1 << (11 - b);
            pl->bitrev[i] = r;
        }
        int at = 0;
        for (int half = 1; half < kFftSize; half <<= 1) {
            // For half = 4 the step is 512, so entries 3 to 6 take the table's values 0, 512, 1024
            // and 1536. The order must match the way fft advances through them.
            const int step = kHalf / half;
            for (int k = 0; k < half; ++k, ++at) {
                pl->stage_cos[at] = pl->cos_t[k * step];
                pl->stage_sin[at] = pl->sin_t[k * step];
            }
        }
        return pl;
    }();
    return *p;
}

void build_bands(Plan& pl, float sr) {
    const double df = sr / static_cast<double>(kFftSize);
    const double sixth = std::pow(2.0, 1.0 / 6.0);
    for (int b = 0; b < kBands; ++b) {
        Band& band = pl.bands[b];
        // Starts from a clean entry, otherwise a flag set for the previous rate would survive.
        band = Band{};
        const double f = kBarFreq[b];
        band.tilt = 1.5 * std::log2(f / 1000.0);
        const double fh = f * sixth;
        const double fl = f / sixth;
        // Also taken for a rate that is not a number, so no NaN reaches the bin arithmetic.
        if (!(fh < 0.5 * sr)) {
            // A zero or negative rate ends here for all bands, and compute then reports -140
            // throughout.
            band.beyond_nyquist = true;
            continue;
        }
        const int last = static_cast<int>(std::floor(fh / df));
        const int first = static_cast<int>(std::ceil(fl / df));
        // With wide bin spacing a low band may hold no bin. At 192 kHz the bins are 46.9 Hz apart,
        // so the 20 Hz band uses one bin scaled by 4.63 / 46.9, about 0.099. Rounding picks bin 0,
        // which the clamp moves to 1 to keep DC out.
        if (last < first) {
            int bin = static_cast<int>(std::lround(f / df));
            band.single = true;
            band.bin = bin < 1 ? 1 : (bin > kHalf - 1 ? kHalf - 1 : bin);
            band.scale = (fh - fl) / df;
        } else {
            // At 48 kHz the 1 kHz band runs from 76.02 to 95.78 in bins and so sums bins 77 to 95.
            band.first = first < 1 ? 1 : first;
            band.last = last > kHalf - 1 ? kHalf - 1 : last;
        }
    }
}

// Per-thread work buffers, allocated on a thread's first call.
struct Work {
    std::vector<double> re = std::vector<double>(kFftSize);
    std::vector<double> im = std::vector<double>(kFftSize);
    std::vector<double> power = std::vector<double>(kHalf);
};

// re and im must be separate arrays: __restrict promises the compiler that they do not overlap.
// Within a block the ra and rb halves are disjoint as well, which lets the inner loop be
// vectorised.
void fft(const Plan& pl, double* __restrict re, double* __restrict im) {
    const double* __restrict tw_re = pl.stage_cos;
    const double* __restrict tw_im = pl.stage_sin;
    for (int len = 2; len <= kFftSize; len <<= 1) {
        const int half = len >> 1;
        for (int start = 0; start < kFftSize; start += len) {
            double* __restrict ra = re + start;
            double* __restrict ia = im + start;
            double* __restrict rb = re + start + half;
            double* __restrict ib = im + start + half;
            for (int k = 0; k < half; ++k) {
                const double wr = tw_re[k];
                const double wi = tw_im[k];
                const double tr = rb[k] * wr - ib[k] * wi;
                const double ti = rb[k] * wi + ib[k] * wr;
                rb[k] = ra[k] - tr;
                ib[k] = ia[k] - ti;
                ra[k] += tr;
                ia[k] += ti;
            }
        }
        // Moves on to the next stage's twiddles; after the last stage the pointers stand one past
        // the end and are not read again.
        tw_re += half;
        tw_im += half;
    }
}

}  // namespace

float compute(const float* samples, float sample_rate, float out[kBands]) {
    Plan& pl = plan();
    thread_local Work work;
    double* re = work.re.data();
    double* im = work.im.data();
    for (int i = 0; i < kFftSize; ++i) {
        // Scatters the windowed samples into the bit-reversed order that fft expects.
        re[pl.bitrev[i]] = static_cast<double>(samples[i]) * pl.window[i];
        im[i] = 0.0;
    }
    fft(pl, re, im);
    double* power = work.power.data();
    for (int k = 0; k < kHalf; ++k) power[k] = (re[k] * re[k] + im[k] * im[k]) / kPowerScale;

    // Held until the return, because another thread at a different rate could otherwise rewrite
    // the bands during the sums.
    std::lock_guard<std::mutex> lock(pl.bands_mtx);
    // Compared bitwise so that a NaN rate is built once rather than on every call.
    if (!pl.bands_built || std::memcmp(&pl.bands_rate, &sample_rate, sizeof sample_rate) != 0) {
        build_bands(pl, sample_rate);
        pl.bands_built = true;
        pl.bands_rate = sample_rate;
    }
    float strongest = -140.0f;
    for (int b = 0; b < kBands; ++b) {
        const Band& band = pl.bands[b];
        if (band.beyond_nyquist) {
            out[b] = -140.0f;
            continue;
        }
        double p;
        if (band.single) {
            p = power[band.bin] * band.scale;
        } else {
            p = 0.0;
            for (int k = band.first; k <= band.last; ++k) p += power[k];
            if (band.first > band.last) p = kFloor;
        }
        // Written as a negation so that NaN from bad samples also falls to the floor.
        if (!(p >= kFloor)) p = kFloor;
        out[b] = static_cast<float>(10.0 * std::log10(p) + band.tilt);
        // The tilt counts here: silence at 48 kHz returns about -133.5, from the 20 kHz band with
        // its tilt of +6.5 dB.
        if (out[b] > strongest) strongest = out[b];
    }
    return strongest;
}

}  // namespace analyzer
