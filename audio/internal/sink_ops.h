// Server operations of the takeover: the own null sink, the default device, the equalizer's
// position. Control thread, main-loop lock held.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/internal/snapshot.h"

namespace audio::sink_ops {

// The exact module arguments of the own sink.
extern const char* const kSinkArgs;

// Loads the null sink; sets g_module on success.
bool load_sink();
// Nothing for kNone.
void unload_sink(uint32_t module);
void set_default(const std::string& name, int timeout_ms);
// Whether the server's default becomes that sink within about that long.
bool default_is(const std::string& name, int within_ms);
// A fresh PulseAudio null sink sleeps through a 2 s first block, deaf to the recording's short
// fragment: suspended and resumed then, never when awake (PipeWire stalls a recording over it).
void wake_sink(uint32_t sink);
void move_input(uint32_t input, uint32_t sink);
// PipeWire's PulseAudio service acknowledges a move before its session manager has carried it
// out, and now and then the move is lost: waits a moment for moved streams to arrive, and moves
// the ones still elsewhere once more. Streams that ended meanwhile are done.
void settle_moves(const std::vector<uint32_t>& inputs, uint32_t sink);
void set_mute(const std::string& sink, bool on);

// The sink of the loaded or adopted module, named "orvalune"; before there is one, the first sink
// of that name, which may be adopted. Null when none.
const SinkEntry* own_sink(const Snapshot& snap);
// The own module's sink lost its name to another instance's, loaded in the same moment:
// PulseAudio then calls ours "orvalune.2", PipeWire gives a second "orvalune". The earlier one
// keeps it.
bool lost_the_name(const Snapshot& snap);

// A stream of the equalizer plays into the own sink.
bool eq_feeds_us(const Snapshot& snap);
// The first equalizer sink ("pellavine" or "vellorn"), or empty.
std::string downstream_sink(const Snapshot& snap);

}  // namespace audio::sink_ops
