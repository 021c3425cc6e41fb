// Flanger: one short modulated delay per channel with feedback.
#pragma once

#include "fx/internal/delay_line.h"
#include "fx/params.h"

namespace fx {

struct Flanger {
    DelayLine line[2];
    int write[2] = {0, 0};
    float phase = 0.0f;
};

void flanger_prepare(Flanger& s, float sample_rate);
void flanger_clear(Flanger& s);
void flanger_process(Flanger& s, const Module& m, float sample_rate, float* left, float* right,
                     int frames);

}  // namespace fx
