// What the sound chain reads from the server and what it announces there. Control thread,
// main-loop lock held.
#pragma once

#include <cstdint>
#include <string>

#include "audio/internal/chain.h"

namespace audio::chain_server {

// Sinks, sink inputs and (unless switched off) the other clients' chain properties; announces
// this application's version once per connection first.
chain::ChainSnap query();
// Publishes the chain device and its time as client properties.
void announce(const std::string& device, int64_t ms);
// Wall-clock milliseconds since 1970.
int64_t now_ms();

}  // namespace audio::chain_server
