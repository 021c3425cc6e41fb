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

Status make_status(const Snapshot& snap, const std::string& output, bool no_device, bool active,
                   bool select_output, const std::string& follow, bool snap_no_sink) {
    Status st;
    st.state = 1;
    st.active = active;
    st.output = output;
    st.no_device = no_device;
    st.follow = follow;
    st.select_output = select_output;
    st.snap_no_sink = snap_no_sink;
    const SinkEntry* out = find_sink(snap, output);
    if (out) {
        st.muted = out->muted;
        st.output_desc = out->description.empty() ? out->name : out->description;
    }
    if (active && !st.muted) {
        const SinkEntry* own = find_sink(snap, kSinkName);
        if (own) st.muted = own->muted;
    }
    return st;
}

void publish(const Snapshot& snap, const std::string& output, bool no_device, bool active,
             bool select_output) {
    std::vector<Device> list = device_list(snap);
    Status st = make_status(snap, output, no_device, active, select_output, core::g_follow,
                            core::g_snap_no_sink);
    std::lock_guard<std::mutex> lock(core::g_mtx);
    core::g_devices = std::move(list);
    // setup_needed and permission_needed are never set by this engine; keep what is there.
    st.setup_needed = core::g_status.setup_needed;
    st.permission_needed = core::g_status.permission_needed;
    core::g_status = std::move(st);
}

}  // namespace audio::publish
