// Stereo cross-feedback echo with a darkening feedback path and a tape-like glide on time changes.
#pragma once

#include "fx/internal/delay_line.h"
#include "fx/params.h"

namespace fx {

struct Echo {
    DelayLine line[2];
    int write[2] = {0, 0};
    float lp[2] = {0.0f, 0.0f};
    float time = 0.0f;  // smoothed delay in samples; 0 until the first block sets it
};

void echo_prepare(Echo& s, float sample_rate);
void echo_clear(Echo& s);
void echo_process(Echo& s, const Module& m, float sample_rate, float* left, float* right,
                  int frames);

}  // namespace fx
