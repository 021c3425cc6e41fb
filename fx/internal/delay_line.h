// Power-of-two delay line with masked indices and linear interpolation between neighbours.
#pragma once

#include <cstddef>
#include <vector>

namespace fx {

struct DelayLine {
    std::vector<float> buf;
    int mask = 0;
};

// Smallest power of two not below `needed` (at least 1); allocates, so never on the audio path.
inline void delay_resize(DelayLine& line, size_t needed) {
    size_t len = 1;
    while (len < needed) len <<= 1;
    line.buf.assign(len, 0.0f);
    line.mask = static_cast<int>(len - 1);
}

inline void delay_clear(DelayLine& line) {
    for (float& x : line.buf) x = 0.0f;
}

// Value `delay` samples (>= 0) behind index k. The integer and fractional parts of the delay
// are split before they meet the index, so a long delay keeps its sub-sample precision.
inline float delay_read(const DelayLine& line, int k, float delay) {
    const int whole = static_cast<int>(delay);
    const float frac = 1.0f - (delay - static_cast<float>(whole));
    const int i = k - whole - 1;
    const float a = line.buf[i & line.mask];
    const float b = line.buf[(i + 1) & line.mask];
    return a + (b - a) * frac;
}

}  // namespace fx
