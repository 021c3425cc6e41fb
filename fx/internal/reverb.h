// Reverb: eight parallel damped combs and four series all-passes per channel.
#pragma once

#include <vector>

#include "fx/params.h"

namespace fx {

struct ReverbComb {
    std::vector<float> buf;
    int index = 0;
    float state = 0.0f;
};

struct ReverbAllpass {
    std::vector<float> buf;
    int index = 0;
};

struct Reverb {
    ReverbComb comb[2][8];
    ReverbAllpass allpass[2][4];
    int chunk = 64;  // frames run at once; no line is shorter
};

void reverb_prepare(Reverb& s, float sample_rate);
void reverb_clear(Reverb& s);
void reverb_process(Reverb& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames);

}  // namespace fx
