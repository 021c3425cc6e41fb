// A look at the server's default device over a connection of its own. PipeWire's PulseAudio
// service keeps its idea of the default for each connection, and one connection can miss a change
// for good; a new one sees the real default. Control thread, main-loop lock held.
#pragma once

#include <string>

namespace audio::fresh_look {

// The default device as a new connection sees it; empty when none answered in time.
std::string default_sink();

}  // namespace audio::fresh_look
