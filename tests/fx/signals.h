// The shared signals and the rack runs and measurements the effect tests share.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/rack.h"
#include "fx/signals.h"

namespace fxtest {

using signals::kRate;
using signals::Noise;
using signals::noise;
using signals::Signal;
using signals::silence;
using signals::sine;

inline int frames_of(const Signal& s) {
    return static_cast<int>(s.size() / 2);
}

// In place through a fresh rack, in the engine's chunks of 480 frames.
inline void run_into(fx::Rack& rack, Signal& s, int chunk = 480) {
    const int n = frames_of(s);
    for (int start = 0; start < n; start += chunk) {
        const int len = std::min(chunk, n - start);
        rack.process(s.data() + 2 * start, len);
    }
}

inline Signal run(const fx::Params& p, Signal s, float rate = kRate) {
    fx::Rack rack;
    rack.set_format(rate);
    rack.set_params(p);
    run_into(rack, s);
    return s;
}

// channel: 0 left, 1 right, 2 both.
inline double rms(const Signal& s, double t0, double t1, int channel = 2) {
    const int a = static_cast<int>(t0 * kRate);
    const int b = std::min(frames_of(s), static_cast<int>(t1 * kRate));
    double sum = 0;
    int count = 0;
    for (int i = a; i < b; ++i) {
        for (int c = 0; c < 2; ++c) {
            if (channel != 2 && channel != c) continue;
            sum += double(s[2 * i + c]) * s[2 * i + c];
            ++count;
        }
    }
    return count ? std::sqrt(sum / count) : 0.0;
}

inline double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

inline double peak(const Signal& s, int from_frame = 0) {
    double p = 0;
    for (size_t i = 2 * static_cast<size_t>(from_frame); i < s.size(); ++i)
        p = std::max(p, double(std::fabs(s[i])));
    return p;
}

inline bool all_finite(const Signal& s) {
    for (float v : s)
        if (!std::isfinite(v)) return false;
    return true;
}

// Frame of the largest |sample| of a channel from `from` on (the first such frame).
inline int loudest_frame(const Signal& s, int channel, int from) {
    int best = from;
    for (int i = from; i < frames_of(s); ++i)
        if (std::fabs(s[2 * i + channel]) > std::fabs(s[2 * best + channel])) best = i;
    return best;
}

// Frequency from the rising zero crossings of the left channel.
inline double frequency(const Signal& s, int from) {
    int count = 0, first = -1, last = -1;
    for (int i = std::max(from, 1); i < frames_of(s); ++i) {
        if (s[2 * (i - 1)] < 0.0f && s[2 * i] >= 0.0f) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    }
    return count < 2 ? 0.0 : (count - 1) * double(kRate) / (last - first);
}

inline fx::Params only(int module, float mix, float k0, float k1) {
    fx::Params p = fx::clean_params();
    p.modules[module].on = true;
    p.modules[module].mix = mix;
    p.modules[module].knob[0] = k0;
    p.modules[module].knob[1] = k1;
    return p;
}

}  // namespace fxtest
