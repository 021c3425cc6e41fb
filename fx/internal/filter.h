// State-variable filter (trapezoidal form): low-pass below the knob centre, high-pass above.
#pragma once

#include "fx/params.h"

namespace fx {

struct Filter {
    float gs = 1.0f;  // smoothed coefficient; survives clearing so a restart does not sweep
    float target = 1.0f;
    float ic1[2] = {0.0f, 0.0f};
    float ic2[2] = {0.0f, 0.0f};
};

// Nothing depends on the rate; clears the states.
void filter_prepare(Filter& s, float sample_rate);
void filter_clear(Filter& s);
void filter_process(Filter& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames);

}  // namespace fx
