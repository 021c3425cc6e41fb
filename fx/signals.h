// Reproducible signals at 48 kHz, interleaved stereo, for the self-test, the tests and the
// benchmarks. Results checked against fixed values depend on every bit of these, so each is
// computed in one way only, here.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace signals {

inline constexpr float kRate = 48000.0f;
using Signal = std::vector<float>;

// The linear congruential noise source: raw() is the next state, next() that state mapped
// uniformly onto [-1, 1).
struct Noise {
    uint32_t x = 12345;
    uint32_t raw() { return x = x * 1664525u + 1013904223u; }
    float next() { return static_cast<float>(raw() >> 8) * (1.0f / 8388608.0f) - 1.0f; }
};

inline Signal sine(float hz, float amp, float seconds) {
    const int n = static_cast<int>(seconds * kRate);
    Signal s(2 * static_cast<std::size_t>(n));
    const float w = 2.0f * 3.14159265f * hz;
    for (int i = 0; i < n; ++i) {
        const float v = amp * std::sin(w * static_cast<float>(i) / kRate);
        s[2 * i] = s[2 * i + 1] = v;
    }
    return s;
}

inline Signal silence(float seconds) {
    return Signal(2 * static_cast<std::size_t>(seconds * kRate), 0.0f);
}

// Both channels drawn in turn from one source.
inline Signal noise(float seconds, float amp = 1.0f, uint32_t seed = 12345) {
    Noise g{seed};
    Signal s(2 * static_cast<std::size_t>(seconds * kRate));
    for (float& v : s) v = amp * g.next();
    return s;
}

}  // namespace signals
