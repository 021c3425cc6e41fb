// Turning a snapshot into the device list and status that callers see.
#pragma once

#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/internal/snapshot.h"

namespace audio::publish {

// Every sink except the front sinks, in server order; an empty description reads as the name.
std::vector<Device> device_list(const Snapshot& snap);
// What a pass found out, as the status shows it.
struct Outcome {
    std::string output{};  // the sink played into, or the device shown
    bool no_device = false;
    bool active = false;
    bool select_output = false;
    std::string follow{};
    bool snap_no_sink = false;
};

// The status a pass publishes (state running), from the snapshot and the pass's outcome.
Status make_status(const Snapshot& snap, const Outcome& o);
// Control thread: publishes both under g_mtx; follow and snap_no_sink are the engine's own.
void publish(const Snapshot& snap, Outcome o);

}  // namespace audio::publish
