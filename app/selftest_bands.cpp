/*
 * Feeds full-scale sines through the analyzer and checks that the strongest band is the right one
 * and shows the right level.
 */
#include <cmath>
#include <vector>

#include "analyzer/analyzer.h"
#include "app/internal/selftest_checks.h"
#include "support/console.h"

namespace selftest {

int spectrum_checks() {
    int fails = 0;
    for (float f : {1000.0f, 100.0f, 8000.0f}) {
        std::vector<float> x(analyzer::kFftSize);
        for (int n = 0; n < analyzer::kFftSize; ++n)
            x[n] = std::sin(2.0f * static_cast<float>(M_PI) * f * static_cast<float>(n) / 48000.0f);
        float bands[analyzer::kBands];
        analyzer::compute(x.data(), 48000.0f, bands);
        int best = 0;
        for (int b = 1; b < analyzer::kBands; ++b)
            if (bands[b] > bands[best]) best = b;
        const float centre = analyzer::kBarFreq[best];
        // The analyzer's tilt: 0 dB at 1 kHz, about -5.0 at 100 Hz and +4.5 at 8 kHz.
        const double expected = 1.5 * std::log2(f / 1000.0);
        con::printf(
            "Spektrum %5.0f Hz Vollaussteuerung: staerkstes Band %5.0f Hz bei %+5.1f dB "
            "(erwartet %+5.1f)",
            f, centre, bands[best], expected);
        // Neighbouring centres are at least about 20 % apart, so a tolerance of 15 % accepts only
        // the matching band.
        fails +=
            verdict(std::fabs(centre - f) / f < 0.15f && std::fabs(bands[best] - expected) < 1.5);
    }
    return fails;
}

}  // namespace selftest
