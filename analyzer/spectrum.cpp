/*
 * Turns a block of samples into third-octave levels: windowing, an in-place FFT, bin powers, then
 * one sum per band in dB. Tables that do not depend on the sample rate are built once and shared
 * by the threads, while the band table is rebuilt when compute sees a rate other than the one it
 * was built for. The FFT works in per-thread buffers and needs its input in bit-reversed order,
 * which compute sets up while it applies the window.
 */
#include <atomic>
#include <cmath>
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
// Under the Hann window a full-scale sine on a bin peaks at 4096 / 4 = 1024, and its two
// neighbours add a quarter of that power each, hence the factor 1.5.
constexpr double kPowerScale = 1572864.0;  // 1.5 * 1024^2: full-scale sine sums to ~0 dB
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
    std::mutex bands_mtx;
    std::atomic<float> bands_rate{0.0f};
    Band bands[kBands];
};

Plan& plan() {
    // The first caller builds the tables while others wait. They are never deleted, so a thread
    // still running at exit can go on using them.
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
            // 12 bits because 2^12 = 4096; index 1 maps to 2048 and index 3 to 3072.
            for (int b = 0; b < 12; ++b)
                if (i & (1 << b)) r |= 1 << (11 - b);
            pl->bitrev[i] = r;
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
        band = Band{};
        const double f = kBarFreq[b];
        // 1.5 dB per octave around 1 kHz: +4.5 dB at 8 kHz, about -8.5 dB at 20 Hz.
        band.tilt = 1.5 * std::log2(f / 1000.0);
        const double fh = f * sixth;
        const double fl = f / sixth;
        if (fh >= 0.5 * sr) {
            band.beyond_nyquist = true;
            continue;
        }
        const int last = static_cast<int>(std::floor(fh / df));
        const int first = static_cast<int>(std::ceil(fl / df));
        // A low band can be narrower than the bin spacing and contain no bin. At 48 kHz the bins
        // lie 11.72 Hz apart and the 20 Hz band spans bins 1.52 to 1.92, so the nearest one, bin
        // 2, stands in, scaled by the band's width of 0.395 bins.
        if (last < first) {
            int bin = static_cast<int>(std::lround(f / df));
            band.single = true;
            band.bin = bin < 1 ? 1 : (bin > kHalf - 1 ? kHalf - 1 : bin);
            band.scale = (fh - fl) / df;
        } else {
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

// Radix-2 stages from pairs up to the full length; bit-reversed input comes out in natural order.
// A stage of length len uses each step-th entry of the shared twiddle table.
void fft(const Plan& pl, double* re, double* im) {
    for (int len = 2; len <= kFftSize; len <<= 1) {
        const int half = len >> 1;
        const int step = kFftSize / len;
        for (int start = 0; start < kFftSize; start += len) {
            for (int k = 0; k < half; ++k) {
                const double wr = pl.cos_t[k * step];
                const double wi = pl.sin_t[k * step];
                const int a = start + k;
                const int b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                // The b half is written first because it still needs the old value of the a half.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

}  // namespace

float compute(const float* samples, float sample_rate, float out[kBands]) {
    Plan& pl = plan();
    if (pl.bands_rate.load(std::memory_order_acquire) != sample_rate) {
        std::lock_guard<std::mutex> lock(pl.bands_mtx);
        if (pl.bands_rate.load(std::memory_order_relaxed) != sample_rate) {
            build_bands(pl, sample_rate);
            pl.bands_rate.store(sample_rate, std::memory_order_release);
        }
    }
    thread_local Work work;
    double* re = work.re.data();
    double* im = work.im.data();
    for (int i = 0; i < kFftSize; ++i) {
        re[pl.bitrev[i]] = static_cast<double>(samples[i]) * pl.window[i];
        im[i] = 0.0;
    }
    fft(pl, re, im);
    double* power = work.power.data();
    for (int k = 0; k < kHalf; ++k) power[k] = (re[k] * re[k] + im[k] * im[k]) / kPowerScale;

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
        // The negated test also catches NaN, so the logarithm gets neither zero nor NaN.
        if (!(p >= kFloor)) p = kFloor;
        out[b] = static_cast<float>(10.0 * std::log10(p) + band.tilt);
        if (out[b] > strongest) strongest = out[b];
    }
    return strongest;
}

}  // namespace analyzer
