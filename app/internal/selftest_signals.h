// The self-test's rack runs and measurements over the shared signals, at 48 kHz.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fx/params.h"
#include "fx/signals.h"

namespace selftest {

constexpr int kRate = 48000;
using signals::Noise;
using signals::Signal;
using signals::silence;
using signals::sine;

// Runs a fresh rack over the signal in place, in chunks of 480 frames.
void run_rack(const fx::Params& params, Signal& signal);
double rms(const Signal& signal, double t0, double t1);
// Largest |a - b| over the samples from the frame on; infinite if any difference is not finite,
// so that a broken output cannot pass as a small deviation.
float max_deviation(const Signal& a, const Signal& b, std::size_t from_frame);

}  // namespace selftest
