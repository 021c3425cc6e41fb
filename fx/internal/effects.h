// The eight effects addressed by module index, as the rack drives them.
#pragma once

#include "fx/internal/rack_impl.h"

namespace fx {

// Sizes and clears every rate-dependent line; allocates.
void effects_prepare(Rack::Impl& s);
// Delay lines and filter states to 0; oscillator phases, the filter coefficient and the
// echo's smoothed time are kept.
void effect_clear(Rack::Impl& s, int module);
// Turns the wet buffers (a copy of the chain) into the module's fully wet output.
void effect_process(Rack::Impl& s, int module, float* left, float* right, int frames);

}  // namespace fx
