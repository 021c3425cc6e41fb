/*
 * Turns a pass's snapshot into the device list and status, and swaps both into the shared state
 * under g_mtx. A full publish rebuilds the status from scratch, while the smaller functions patch
 * single fields of the last one. A patch therefore lasts only until the next full publish, so an
 * output_desc override has to come after it.
 */
#include "audio/internal/publish.h"

#include "audio/internal/core.h"
#include "audio/internal/sink_names.h"

namespace audio::publish {

std::vector<Device> device_list(const Snapshot& snap) {
    std::vector<Device> out;
    for (const SinkEntry& s : snap.sinks) {
        if (sink_names::is_front(s.name)) continue;
        out.push_back({s.name, s.description.empty() ? s.name : s.description});
    }
    return out;
}

Status make_status(const Snapshot& snap, const Outcome& o) {
    Status st;
    st.state = kRunning;
    st.active = o.active;
    st.output = o.output;
    st.no_device = o.no_device;
    st.follow = o.follow;
    st.select_output = o.select_output;
    st.snap_no_sink = o.snap_no_sink;
    const SinkEntry* out = find_sink(snap, o.output);
    if (out) {
        st.muted = out->muted;
        st.output_desc = out->description.empty() ? out->name : out->description;
    }
    // While active, sound passes through the own sink before the output, so a mute on either
    // silences it: output unmuted and own sink muted still shows muted.
    if (o.active && !st.muted) {
        const SinkEntry* own = find_sink(snap, kSinkName);
        if (own) st.muted = own->muted;
    }
    return st;
}

void publish(const Snapshot& snap, Outcome o) {
    std::vector<Device> list = device_list(snap);
    // Overwrites whatever the caller put into these two fields.
    o.follow = core::g_follow;
    o.snap_no_sink = core::g_snap_no_sink;
    Status st = make_status(snap, o);
    std::lock_guard<std::mutex> lock(core::g_mtx);
    core::g_devices = std::move(list);
    // setup_needed and permission_needed are never set by this engine; keep what is there.
    st.setup_needed = core::g_status.setup_needed;
    st.permission_needed = core::g_status.permission_needed;
    core::g_status = std::move(st);
}

void no_server() {
    std::lock_guard<std::mutex> lock(core::g_mtx);
    core::g_status.active = false;
    core::g_status.state = kNoServer;
}

// Output, its description and the mute flag keep their last published values.
void passive(const Snapshot& snap) {
    std::vector<Device> list = device_list(snap);
    std::lock_guard<std::mutex> lock(core::g_mtx);
    core::g_status.state = kPassive;
    core::g_status.active = false;
    core::g_status.follow = core::g_follow;
    core::g_devices = std::move(list);
}

void output_desc(const std::string& desc) {
    std::lock_guard<std::mutex> lock(core::g_mtx);
    core::g_status.output_desc = desc;
}

// Takes no lock itself: g_mtx is not recursive, and the caller already holds it.
void muted_locked(bool on) {
    core::g_status.muted = on;
}

}  // namespace audio::publish
