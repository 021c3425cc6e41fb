/*
 * Converts amplitudes to decibels and drives a meter that rises at once, falls at a fixed rate and
 * holds its peak.
 */
#include <algorithm>
#include <cmath>

#include "analyzer/analyzer.h"

namespace analyzer {

namespace {
constexpr float kMeterFloor = -66.0f;
constexpr float kFallPerSecond = 30.0f;
constexpr float kPeakFallPerSecond = 15.0f;
constexpr float kPeakHoldSeconds = 1.2f;
}  // namespace

float to_db(float x) {
    // The cut-off meets the curve: 20 * log10(1e-7) is -140. Zero and negative input land there
    // too.
    return x > 1e-7f ? 20.0f * std::log10(x) : -140.0f;
}

void PeakMeter::update(float level_db, float dt) {
    const float l = std::max(level_db, kMeterFloor);
    // From -10 dB, silence for 0.1 s gives -13.
    value = l > value ? l : std::max(l, value - kFallPerSecond * dt);
    if (peak <= value) {
        peak = value;
        hold = kPeakHoldSeconds;
    } else if (hold > 0.0f) {
        hold -= dt;
    } else {
        peak = std::max(kMeterFloor, peak - kPeakFallPerSecond * dt);
    }
}

}  // namespace analyzer
