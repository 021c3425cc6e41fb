/*
 * Picks routing out of a snapshot without moving anything itself: the device to play on, the sink
 * that should be the default, and the streams to bring over. An equalizer in the chain can change
 * the first two answers, so route reports eq_feeds and wanted_default takes such a flag.
 */
#include "audio/internal/takeover_plan.h"

#include "audio/engine.h"
#include "audio/internal/sink_names.h"
#include "audio/internal/sink_ops.h"

namespace audio::takeover_plan {

bool listed_outside_front(const Snapshot& snap, const std::string& name) {
    return !name.empty() && !sink_names::is_front(name) && find_sink(snap, name);
}

Route route(const Snapshot& snap, const std::string& want_output, const std::string& follow) {
    Route r;
    r.target = follow;
    if (!want_output.empty()) {
        if (listed_outside_front(snap, want_output))
            r.target = want_output;
        else
            r.no_device = true;
    }
    r.eq_feeds = sink_ops::eq_feeds_us(snap);
    // An explicit choice beats the equalizer, even when it is not listed: then no_device is set
    // and target stays follow.
    if (want_output.empty() && !r.eq_feeds) {
        std::string eq = sink_ops::downstream_sink(snap);
        if (!eq.empty()) r.target = eq;
    }
    return r;
}

std::string wanted_default(const Snapshot& snap, bool eq_feeds) {
    if (eq_feeds) {
        std::string eq = sink_ops::downstream_sink(snap);
        if (!eq.empty()) return eq;
    }
    return kSinkName;
}

// With wanted at index 7, target at 3 and the default at 5, streams on 3 and 5 are returned, while
// those on 7 are already there. An unlisted wanted gives an empty list.
std::vector<uint32_t> gather(const Snapshot& snap, const std::string& wanted,
                             const std::string& target, uint32_t own_client) {
    std::vector<uint32_t> out;
    const SinkEntry* to = find_sink(snap, wanted);
    if (!to) return out;
    const SinkEntry* tgt = find_sink(snap, target);
    const SinkEntry* def = find_sink(snap, snap.default_sink);
    const SinkEntry* own = find_sink(snap, kSinkName);
    for (const InputEntry& in : snap.inputs) {
        if (in.client == own_client || in.is_eq || in.sink == to->index) continue;
        bool from_ours = (tgt && in.sink == tgt->index) || (def && in.sink == def->index) ||
                         (own && in.sink == own->index);
        if (from_ours) out.push_back(in.index);
    }
    return out;
}

}  // namespace audio::takeover_plan
