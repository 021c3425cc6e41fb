// Level, frequency and dropouts of recorded sound.
#include "tests/audio/rig_util.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace rig {

namespace {

// In-place radix-2 transform; the size must be a power of two. The first loop sorts the values
// into bit-reversed order, with j counting as the mirrored i: for n = 8, i = 1, 2, 3 gives j = 4,
// 2, 6. Swapping only when i < j keeps a pair from being swapped back.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2.0 * M_PI / static_cast<double>(len);
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Peak of a Hann-windowed spectrum with a parabolic fit on the log magnitudes; the largest
// power of two that fits (at most 2^17 frames, 0.37 Hz per bin) keeps it fast.
double dominant_hz(const float* left, size_t stride, size_t frames) {
    size_t n = 1;
    while (n * 2 <= frames && n < (1u << 17)) n *= 2;
    // Too few frames for a usable resolution; 0 stands for no result.
    if (n < 1024) return 0.0;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (n - 1));
        a[i] = w * left[i * stride];
    }
    fft(a);
    // Starting at bin 1 leaves out the constant component and, with k below n / 2, ensures that
    // both neighbours used below exist.
    size_t best = 1;
    for (size_t k = 2; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    double y0 = std::log(std::abs(a[best - 1]) + 1e-30);
    double y1 = std::log(std::abs(a[best]) + 1e-30);
    double y2 = std::log(std::abs(a[best + 1]) + 1e-30);
    double denom = y0 - 2.0 * y1 + y2;
    // The peak moves toward the higher neighbour: logs of 1, 3 and 2 give 0.5 * (1 - 2) / -3,
    // about 0.17 bins up.
    double delta = denom != 0.0 ? 0.5 * (y0 - y2) / denom : 0.0;
    return (static_cast<double>(best) + delta) * kRate / static_cast<double>(n);
}

}  // namespace

// Takes stereo samples, two floats per frame. A recording no longer than the skipped part returns
// the result with its initial values.
Analysis analyze(const std::vector<float>& interleaved, int skip_ms) {
    Analysis a;
    size_t skip = static_cast<size_t>(skip_ms) * kRate / 1000;
    size_t frames = interleaved.size() / 2;
    if (frames <= skip) return a;
    const float* p = interleaved.data() + 2 * skip;
    size_t n = frames - skip;
    a.seconds = static_cast<double>(n) / kRate;

    double sum = 0.0;
    for (size_t i = 0; i < 2 * n; ++i) {
        sum += static_cast<double>(p[i]) * p[i];
        a.peak = std::max(a.peak, static_cast<double>(std::fabs(p[i])));
    }
    double rms = std::sqrt(sum / static_cast<double>(2 * n));
    a.rms_db = rms > 1e-10 ? 20.0 * std::log10(rms) : -200.0;
    a.hz = dominant_hz(p, 2, n);

    // A window counts as a dropout when it is nearly silent while the whole is clearly not.
    const size_t win = kRate / 200;
    // In a recording this quiet, silence is no sign of a gap, so dropouts are not counted.
    if (a.rms_db > -50.0) {
        double floor = rms * 0.01;
        int run = 0;
        for (size_t w = 0; w + win <= n; w += win) {
            double s = 0.0;
            for (size_t i = w; i < w + win; ++i)
                s += static_cast<double>(p[2 * i]) * p[2 * i] +
                     static_cast<double>(p[2 * i + 1]) * p[2 * i + 1];
            if (std::sqrt(s / (2.0 * win)) < floor) {
                ++a.dropouts;
                // Neighbouring silent windows of 5 ms add up: three in a row count as three
                // dropouts and one gap of 15 ms.
                a.longest_gap_ms = std::max(a.longest_gap_ms, 5.0 * ++run);
            } else {
                run = 0;
            }
        }
    }
    return a;
}

}  // namespace rig
