// Chorus: two voices per channel swinging in opposite directions around 12 ms.
#pragma once

#include "fx/internal/delay_line.h"
#include "fx/params.h"

namespace fx {

struct Chorus {
    DelayLine line[2];
    int write[2] = {0, 0};
    float phase = 0.0f;
};

void chorus_prepare(Chorus& s, float sample_rate);
void chorus_clear(Chorus& s);
void chorus_process(Chorus& s, const Module& m, float sample_rate, float* left, float* right,
                    int frames);

}  // namespace fx
