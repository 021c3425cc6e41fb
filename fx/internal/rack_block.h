// One block of at most Rack::Impl::block frames through modules, amount and output stage.
#pragma once

#include "fx/internal/rack_impl.h"

namespace fx {

void rack_block(Rack::Impl& s, float* interleaved, int frames);
// Clears every effect and the limiter envelope (reset and the numeric guard).
void rack_clear_all(Rack::Impl& s);

}  // namespace fx
