// Phaser: six swept first-order all-pass stages per channel with feedback.
#pragma once

#include "fx/params.h"

namespace fx {

struct Phaser {
    float z[2][6] = {};
    float last[2] = {0.0f, 0.0f};
    float phase = 0.0f;
};

// Nothing depends on the rate; clears the states.
void phaser_prepare(Phaser& s, float sample_rate);
void phaser_clear(Phaser& s);
void phaser_process(Phaser& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames);

}  // namespace fx
