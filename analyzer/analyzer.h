// Third-octave spectrum of 4096 samples and the level meters' scale and ballistics.
#pragma once

namespace analyzer {

constexpr int kBands = 31;
constexpr int kFftSize = 4096;

extern const float kBarFreq[kBands];

// Writes the 31 band levels in dB; safe on several threads, also at different rates.
float compute(const float* samples, float sample_rate, float out[kBands]);
float to_db(float x);

struct PeakMeter {
    float value = -66.0f;
    float peak = -66.0f;
    float hold = 0.0f;
    void update(float level_db, float dt);
};

}  // namespace analyzer
