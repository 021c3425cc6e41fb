// Turning a snapshot into the device list and status that callers see.
#pragma once

#include <string>
#include <vector>

#include "audio/engine.h"
#include "audio/internal/snapshot.h"

namespace audio::publish {

// Every sink except the front sinks, in server order; an empty description reads as the name.
std::vector<Device> device_list(const Snapshot& snap);
// The status a pass publishes (state 1), from the snapshot and the pass's results.
Status make_status(const Snapshot& snap, const std::string& output, bool no_device, bool active,
                   bool select_output, const std::string& follow, bool snap_no_sink);
// Control thread: publishes both under g_mtx.
void publish(const Snapshot& snap, const std::string& output, bool no_device, bool active,
             bool select_output);

}  // namespace audio::publish
