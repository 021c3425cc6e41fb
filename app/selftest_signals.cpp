/*
 * Runs a stereo signal through an effect rack in place and measures signals: the level of a time
 * span and the largest difference between two. Samples are interleaved, so frame i starts at index
 * 2 * i.
 */
#include "app/internal/selftest_signals.h"

#include <cmath>
#include <limits>

#include "fx/rack.h"

namespace selftest {

void run_rack(const fx::Params& params, Signal& signal) {
    fx::Rack rack;
    rack.set_format(static_cast<float>(kRate));
    rack.set_params(params);
    const int frames = static_cast<int>(signal.size() / 2);
    // The last block may be shorter: 1000 frames go in as 480, 480 and 40.
    for (int pos = 0; pos < frames; pos += 480) {
        const int n = frames - pos < 480 ? frames - pos : 480;
        rack.process(signal.data() + 2 * pos, n);
    }
}

double rms(const Signal& signal, double t0, double t1) {
    const long frames = static_cast<long>(signal.size() / 2);
    long a = static_cast<long>(t0 * kRate);
    long b = static_cast<long>(t1 * kRate);
    if (b > frames) b = frames;
    if (a < 0) a = 0;
    // An empty span would divide by zero below.
    if (b <= a) return 0.0;
    double sum = 0.0;
    for (long i = 2 * a; i < 2 * b; ++i) sum += static_cast<double>(signal[i]) * signal[i];
    return std::sqrt(sum / static_cast<double>(2 * (b - a)));
}

float max_deviation(const Signal& a, const Signal& b, std::size_t from_frame) {
    float worst = 0.0f;
    for (std::size_t i = 2 * from_frame; i < a.size() && i < b.size(); ++i) {
        const float d = std::fabs(a[i] - b[i]);
        // NaN fails every comparison, so without this a broken sample would count as no deviation.
        if (!std::isfinite(d)) return std::numeric_limits<float>::infinity();
        if (d > worst) worst = d;
    }
    return worst;
}

}  // namespace selftest
