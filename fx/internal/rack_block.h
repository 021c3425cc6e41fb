// One block of at most RackState::block frames through modules, amount and output stage.
#pragma once

#include "fx/internal/rack_impl.h"

namespace fx {

void rack_block(RackState& s, float* interleaved, int frames);
// Clears every effect and the limiter envelope (reset and the numeric guard).
void rack_clear_all(RackState& s);

}  // namespace fx
