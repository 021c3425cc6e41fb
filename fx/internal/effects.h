// The eight effects as one table, indexed by module; every effect offers the same three calls.
#pragma once

#include "fx/internal/rack_impl.h"

namespace fx {

struct Effect {
    // Sizes and clears every rate-dependent line; allocates.
    void (*prepare)(RackState& s);
    // Delay lines and filter states to 0; oscillator phases, the filter coefficient and the
    // echo's smoothed time are kept.
    void (*clear)(RackState& s);
    // Turns the two buffers (a copy of the chain) into the module's fully wet output.
    void (*process)(RackState& s, const Module& m, float* left, float* right, int frames);
};

extern const Effect kEffects[kModuleCount];

}  // namespace fx
