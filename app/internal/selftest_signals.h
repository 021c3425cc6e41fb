// Synthetic test signals and measurements at 48 kHz, interleaved stereo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/params.h"

namespace selftest {

constexpr int kRate = 48000;
using Signal = std::vector<float>;

Signal sine(float freq, float amp, float seconds);
Signal silence(float seconds);
// Runs a fresh rack over the signal in place, in chunks of 480 frames.
void run_rack(const fx::Params& params, Signal& signal);
double rms(const Signal& signal, double t0, double t1);
// Largest |a - b| over the samples from the frame on; infinite if any difference is not finite,
// so that a broken output cannot pass as a small deviation.
float max_deviation(const Signal& a, const Signal& b, std::size_t from_frame);

// The linear congruential noise source of the self-test, uniform in [-1, 1).
struct Noise {
    uint32_t x = 12345;
    float next();
};

}  // namespace selftest
