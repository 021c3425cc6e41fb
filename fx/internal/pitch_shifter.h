// Pitch shifter: two crossfaded taps sliding through a short delay line.
#pragma once

#include "fx/internal/delay_line.h"
#include "fx/params.h"

namespace fx {

struct PitchShifter {
    float window = 2400.0f;  // 50 ms in samples
    DelayLine line[2];
    int write[2] = {0, 0};
    float phase = 0.0f;
};

void pitch_prepare(PitchShifter& s, float sample_rate);
void pitch_clear(PitchShifter& s);
void pitch_process(PitchShifter& s, const Module& m, float sample_rate, float* left, float* right,
                   int frames);

}  // namespace fx
