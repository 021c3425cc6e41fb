#include "audio/internal/takeover.h"

#include "audio/guard.h"
#include "audio/internal/chain_hook.h"
#include "audio/internal/core.h"
#include "audio/internal/default_dev.h"
#include "audio/internal/server.h"
#include "audio/internal/sink_ops.h"
#include "audio/internal/streams.h"

namespace audio::takeover {
namespace {

bool eq_still_feeds() {
    for (int i = 0; i < 30; ++i) {
        server::wait_ms(100);
        if (!sink_ops::eq_feeds_us(server::query())) return false;
    }
    return true;
}

void hand_back(const Snapshot& snap, const std::string& target, bool takeover) {
    const SinkEntry* own = sink_ops::own_sink(snap);
    const SinkEntry* dest = find_sink(snap, target);
    streams::drop_play();
    if (!own) return;
    if (dest) {
        if (takeover && snap.default_sink == kSinkName)
            sink_ops::set_default(target, core::g_restricted ? 1000 : 5000);
        if (sink_ops::eq_feeds_us(snap)) {
            // The older equalizer moves its own stream away and stays the default device.
            sink_ops::set_default(target, 1000);
            eq_still_feeds();
            std::string eq = sink_ops::downstream_sink(snap);
            if (!eq.empty()) sink_ops::set_default(eq, 1000);
        }
        if (!core::g_restricted) {
            uint32_t self = server::own_client();
            for (const InputEntry& in : snap.inputs)
                if (in.sink == own->index && in.client != self)
                    sink_ops::move_input(in.index, dest->index);
        }
    }
    if (streams::record_is_routed()) streams::drop_record();
    sink_ops::unload_sink(own->owner_module);
}

}  // namespace

bool teardown(const Snapshot& snap, const std::string& target, bool takeover) {
    // What a snapshot lacks is unknown, not absent: nothing is handed back on it, and the
    // watchdog keeps the device it was told.
    if (!snap.complete) return false;
    const uint64_t missed = server::missed();
    if (!(core::g_module != core::kNone && sink_ops::own_sink(snap) &&
          chain_hook::leave(snap, target, takeover)))
        hand_back(snap, target, takeover);
    core::g_module = core::kNone;
    default_dev::released_default();
    // A request that ran out may not have reached the server: the watchdog stays armed.
    if (server::missed() != missed) return false;
    guard::disarmed();
    return true;
}

}  // namespace audio::takeover
