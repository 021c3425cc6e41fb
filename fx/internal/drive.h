// Drive: tanh saturation with level make-up, followed by a one-pole tone filter.
#pragma once

#include "fx/params.h"

namespace fx {

struct Drive {
    float lp[2] = {0.0f, 0.0f};
};

// Nothing depends on the rate; clears the states.
void drive_prepare(Drive& s, float sample_rate);
void drive_clear(Drive& s);
void drive_process(Drive& s, const Module& m, float sample_rate, float* left, float* right,
                   int frames);

}  // namespace fx
