// The engine's record and playback streams: opening, keeping, dropping, and the statistics.
// Everything here except the callbacks runs on the control thread with the main-loop lock held.
#pragma once

#include <cstdint>
#include <string>

#include "audio/engine.h"
#include "audio/internal/snapshot.h"

namespace audio::streams {

// Effects on: playback into the target, reconnected when it went astray.
void keep_play(const Snapshot& snap, const std::string& target);
// Effects on: the routed recording of the own sink's monitor.
void keep_routed_record(const Snapshot& snap);
// Effects off: an unprocessed recording of the device's monitor, for the scope only.
void keep_scope_record(const Snapshot& snap, const std::string& device);

// Sizes the work buffer once, before any stream exists.
void prepare();
// The server that runs its devices as a graph (PipeWire's pulse service) gets its own buffer
// sizes; told at each connection, before any stream is opened on it.
void set_graph_server(bool graph);

void drop_play();
void drop_record();
bool record_is_routed();
// Both streams exist and are creating or ready.
bool both_alive();

// Once a minute, when anything went wrong since the last report.
void report_stats();
void final_stats();

using Counters = StreamCounters;
Counters counters();

}  // namespace audio::streams
