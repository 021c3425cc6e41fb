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

// The publisher is the only writer of the status and the device list; these are the other
// moments that change them.
// No server reachable: not running, nothing audible. The rest stays as last shown.
void no_server();
// Another installation is active: passive, but the devices and the followed one are shown.
void passive(const Snapshot& snap);
// An active chain names the next member as the output.
void output_desc(const std::string& desc);
// A mute request shows at once, before the server has answered. g_mtx held by the caller.
void muted_locked(bool on);

}  // namespace audio::publish
