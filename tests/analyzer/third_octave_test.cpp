/*
 * Checks the band levels that analyzer::compute() derives from one block of kFftSize samples.
 * Sines and silence are judged against a tilt worked out here, noise against a directly summed
 * transform. Further tests cover bands above half the sample rate, unusable rates, and threads
 * that call compute() at once with equal or alternating rates. Those threads compare with results
 * computed beforehand on the main thread, so a band table mixed up between callers shows as a
 * differing value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "analyzer/analyzer.h"
#include "fx/signals.h"

namespace {

std::vector<float> sine(float f, float sr) {
    std::vector<float> x(analyzer::kFftSize);
    for (int n = 0; n < analyzer::kFftSize; ++n)
        x[n] = std::sin(2.0f * static_cast<float>(M_PI) * f * static_cast<float>(n) / sr);
    return x;
}

int strongest(const float* bands) {
    int best = 0;
    for (int b = 1; b < analyzer::kBands; ++b)
        if (bands[b] > bands[best]) best = b;
    return best;
}

// Adds 1.5 dB per octave above 1 kHz and takes off as much below: 0 at 1 kHz, 1.5 * 3 = +4.5 dB at
// 8 kHz, about -5 dB at 100 Hz.
double tilt(float f) {
    return 1.5 * std::log2(f / 1000.0);
}

TEST(Spectrum, FullScaleSineLandsInItsBandWithTheTilt) {
    struct Case {
        float f;
        float centre;
    } cases[] = {{1000, 1000}, {100, 100}, {10000, 10000}, {8000, 8000}, {3150, 3150}};
    for (const Case& c : cases) {
        float bands[analyzer::kBands];
        analyzer::compute(sine(c.f, 48000).data(), 48000, bands);
        const int b = strongest(bands);
        EXPECT_FLOAT_EQ(analyzer::kBarFreq[b], c.centre) << c.f;
        EXPECT_NEAR(bands[b], tilt(c.centre), 1.0) << c.f;
    }
}

// Against a plain DFT of the windowed samples: a single-bin band (20 Hz, 40 Hz, scaled by its
// width in bins) and summed bands (1 kHz, 12.5 kHz).
TEST(Spectrum, BandsMatchADirectTransform) {
    const int n = analyzer::kFftSize;
    std::vector<float> x(n);
    signals::Noise noise{777};
    for (float& v : x) v = noise.next();
    auto bin_power = [&](int k) {
        double re = 0, im = 0;
        // Starts at 1 because the window is 0.5 - 0.5 * cos(0) = 0 at i = 0, so that sample adds
        // nothing.
        for (int i = 1; i < n; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1));
            re += w * x[i] * std::cos(-2 * M_PI * k * i / n);
            im += w * x[i] * std::sin(-2 * M_PI * k * i / n);
        }
        return (re * re + im * im) / 1572864.0;
    };
    const double df = 48000.0 / n;
    const double sixth = std::pow(2.0, 1.0 / 6.0);
    // The bins are written out for 48 kHz and a transform of 4096 points, where df is 11.72 Hz:
    // the 1 kHz band runs from 890.9 to 1122.5 Hz, or 76.02 to 95.8 bins, so 77 to 95 are summed.
    // A different kFftSize needs new bins.
    struct Case {
        int band;
        int first, last;  // bins summed; first == last with a scale for a single-bin band
        bool single;
    } cases[] = {{0, 2, 2, true}, {3, 3, 3, true}, {17, 77, 95, false}, {28, 951, 1197, false}};
    float bands[analyzer::kBands];
    analyzer::compute(x.data(), 48000, bands);
    for (const Case& c : cases) {
        const double f = analyzer::kBarFreq[c.band];
        double p = 0;
        for (int k = c.first; k <= c.last; ++k) p += bin_power(k);
        // A band narrower than one bin takes only its share of that bin: at 20 Hz it is 4.63 Hz
        // wide, so p is multiplied by 4.63 / 11.72 = 0.395.
        if (c.single) p *= (f * sixth - f / sixth) / df;
        EXPECT_NEAR(bands[c.band], 10 * std::log10(p) + tilt(f), 1e-3) << f;
    }
}

// Silent bands still carry the tilt, so 20 Hz reads about -148.5 dB, whereas a band beyond Nyquist
// reads exactly -140.
TEST(Spectrum, SilenceReadsTheFloorPlusTilt) {
    std::vector<float> x(analyzer::kFftSize, 0.0f);
    float bands[analyzer::kBands];
    analyzer::compute(x.data(), 48000, bands);
    for (int b = 0; b < analyzer::kBands; ++b)
        EXPECT_NEAR(bands[b], -140.0 + tilt(analyzer::kBarFreq[b]), 1e-3) << b;
}

TEST(Spectrum, BandsBeyondNyquistFollowTheRate) {
    float bands[analyzer::kBands];
    std::vector<float> x = sine(1000, 44100);
    analyzer::compute(x.data(), 44100, bands);
    EXPECT_EQ(bands[30], -140.0f);  // 20 kHz band's upper edge 22.4 kHz > 22.05 kHz
    EXPECT_GT(bands[29], -140.0f);
    analyzer::compute(x.data(), 48000, bands);  // the table is rebuilt for the new rate
    EXPECT_NE(bands[30], -140.0f);
}

TEST(Spectrum, ConcurrentCallersGetTheSameResult) {
    const std::vector<float> x = sine(2500, 48000);
    float expected[analyzer::kBands];
    analyzer::compute(x.data(), 48000, expected);
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element; they are read only after
    // the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            float out[analyzer::kBands];
            for (int i = 0; i < 50; ++i) {
                analyzer::compute(x.data(), 48000, out);
                for (int b = 0; b < analyzer::kBands; ++b)
                    if (out[b] != expected[b]) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

// A caller at another rate rebuilds the band table; nobody may read a half-built or foreign one.
TEST(Spectrum, CallersAtDifferentRatesEachGetTheirOwnBands) {
    const std::vector<float> x = sine(2500, 48000);
    const float rates[2] = {44100, 48000};
    float expected[2][analyzer::kBands];
    for (int r = 0; r < 2; ++r) analyzer::compute(x.data(), rates[r], expected[r]);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            float out[analyzer::kBands];
            for (int i = 0; i < 200; ++i) {
                // Threads 0 and 2 begin at 44.1 kHz, 1 and 3 at 48 kHz, and each changes rate at
                // every step.
                const int r = (t + i) % 2;
                analyzer::compute(x.data(), rates[r], out);
                for (int b = 0; b < analyzer::kBands; ++b)
                    if (out[b] != expected[r][b]) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(Spectrum, UnusableRateReadsSilentBands) {
    const std::vector<float> x = sine(1000, 48000);
    for (float sr : {std::nanf(""), 0.0f, -48000.0f}) {
        float bands[analyzer::kBands];
        analyzer::compute(x.data(), sr, bands);
        for (int b = 0; b < analyzer::kBands; ++b) EXPECT_EQ(bands[b], -140.0f) << sr << " " << b;
    }
}

}  // namespace
