#include "audio/guard.h"
#include "audio/internal/chain_hook.h"
#include "audio/internal/core.h"
#include "audio/internal/default_dev.h"
#include "audio/internal/publish.h"
#include "audio/internal/server.h"
#include "audio/internal/server_lock.h"
#include "audio/internal/sink_names.h"
#include "audio/internal/sink_ops.h"
#include "audio/internal/streams.h"
#include "audio/internal/takeover.h"
#include "audio/internal/takeover_plan.h"
#include "support/logger.h"

namespace audio::takeover {
namespace {

bool g_other_said = false;
bool g_eq_said = false;
// The user's choice: the last real device that was the server's default.
std::string g_chosen;

using takeover_plan::listed_outside_front;

void follow_real_default(const Snapshot& snap) {
    if (listed_outside_front(snap, snap.default_sink)) {
        g_chosen = snap.default_sink;
        core::g_follow = snap.default_sink;
        return;
    }
    std::string hint;
    {
        std::lock_guard<std::mutex> lock(core::g_mtx);
        hint = core::g_restore_hint;
    }
    // A device that stood in while the chosen one was unplugged gives way when it is back.
    const std::string& choice = g_chosen.empty() ? hint : g_chosen;
    if (listed_outside_front(snap, choice)) {
        core::g_follow = choice;
        return;
    }
    if (listed_outside_front(snap, core::g_follow)) return;
    core::g_follow.clear();
    if (listed_outside_front(snap, hint)) {
        core::g_follow = hint;
        return;
    }
    for (const SinkEntry& s : snap.sinks) {
        if (!sink_names::is_front(s.name)) {
            core::g_follow = s.name;
            return;
        }
    }
}

void go_passive(const Snapshot& snap) {
    streams::drop_play();
    streams::drop_record();
    // The server answers, so its devices and the followed one can still be shown, for example by
    // the device listing, and the interface keeps a real device as its restore hint.
    follow_real_default(snap);
    publish::passive(snap);
    if (!g_other_said) {
        g_other_said = true;
        logger::warn("Eine andere Installation laeuft — diese bleibt passiv");
    }
}

bool lock_server() {
    pa_context* c = core::g_ctx.load();
    const char* name = c ? pa_context_get_server(c) : nullptr;
    return server_lock::take(name ? name : "");
}

void note_chain_order(bool eq_feeds) {
    if (eq_feeds == g_eq_said) return;
    g_eq_said = eq_feeds;
    logger::info(eq_feeds ? "Aeltere Pellavine-Fassung spielt in Orvalune — Kette umgedreht: "
                            "Pellavine vorn"
                          : "Kette: Orvalune vorn");
}

enum class OwnSink { Missing, Present, Loaded };

// Makes sure the own sink exists; Missing (after publishing) when it cannot.
OwnSink ensure_own_sink(Snapshot& snap, const std::string& target, bool no_device) {
    if (core::g_module == core::kNone) {
        if (const SinkEntry* left = find_sink(snap, kSinkName)) {
            core::g_module = left->owner_module;
            logger::info("Virtuelle Senke vom letzten Lauf uebernommen");
            return OwnSink::Present;
        }
    } else if (sink_ops::own_sink(snap)) {
        return OwnSink::Present;
    } else {
        logger::warn("Eigene Senke verschwunden (Modul " + std::to_string(core::g_module) +
                     ") - Tonweg neu aufgebaut");
    }
    // A new sink is a new takeover: the old one went with the default it held.
    default_dev::released_default();
    if (sink_ops::load_sink()) {
        snap = server::query();
        if (sink_ops::lost_the_name(snap)) {
            // Another instance started in the same moment: its sink is its own, ours goes.
            streams::drop_play();
            streams::drop_record();
            sink_ops::unload_sink(core::g_module);
            core::g_module = core::kNone;
            snap = server::query();
            go_passive(snap);
            return OwnSink::Missing;
        }
        if (sink_ops::own_sink(snap)) return OwnSink::Loaded;
    }
    publish::publish(snap, {.output = target, .no_device = no_device});
    return OwnSink::Missing;
}

void take_default(Snapshot& snap, const std::string& target, bool no_device, bool eq_feeds,
                  bool takeover, bool fresh_sink) {
    const std::string wanted = takeover_plan::wanted_default(snap, eq_feeds);
    default_dev::Take t = default_dev::Take::kAlready;
    if (takeover && !core::g_restricted) {
        default_dev::Attempt a;
        a.wanted = wanted;
        // PipeWire can drop a request that comes right after another client's change of the
        // default; a second request is then honoured.
        a.tries = 2;
        if (fresh_sink) a.confirm_ms = default_dev::kFreshSinkConfirmMs;
        a.refused_warning =
            "Standardgeraet laesst sich hier nicht setzen (eingeschraenkte Umgebung) — der Nutzer "
            "waehlt die Senke selbst";
        if (const SinkEntry* to = find_sink(snap, wanted)) a.to_sink = to->index;
        a.moves = takeover_plan::gather(snap, wanted, target, server::own_client());
        a.settle = true;
        t = default_dev::take(snap.default_sink, a);
    }
    snap = server::query();
    // A lost take-back is tried again at once: no reason to ask the user yet.
    bool select_output = takeover && snap.default_sink != wanted && t != default_dev::Take::kLost;
    publish::publish(snap, {.output = target,
                            .no_device = no_device,
                            .active = streams::both_alive(),
                            .select_output = select_output});
}

}  // namespace

void reconcile(bool active, const std::string& want_output, bool takeover, int want_mute) {
    // Before the snapshot: with the lock held, no other instance is halfway through its start.
    const bool mine = lock_server();
    Snapshot snap = server::query();
    // The server hangs and the engine is stopping: the hand-back decides, not a pass on nothing.
    if (!snap.complete && server::stopping()) return;

    if (!mine || (snap.other_instance && core::g_module == core::kNone)) {
        go_passive(snap);
        return;
    }

    follow_real_default(snap);

    takeover_plan::Route route = takeover_plan::route(snap, want_output, core::g_follow);
    std::string target = route.target;
    const bool no_device = route.no_device;
    const bool eq_feeds = route.eq_feeds;
    note_chain_order(eq_feeds);

    // The sound chain decides here where the processed sound goes and which device ends the path.
    // It gets the user's pick as it is, also while that device is not listed: a snapshot taken on
    // a connection going down lists nothing, and the pick must not come back as a new one.
    chain::ChainPlan plan = chain_hook::plan(want_output);
    std::string device = target;
    if (plan.active) {
        device = plan.device;
        target = plan.plays_into;
    }

    if (want_mute == core::kUnmute || want_mute == core::kMute) {
        if (!device.empty()) {
            sink_ops::set_mute(device, want_mute == core::kMute);
            if (want_mute == core::kUnmute) sink_ops::set_mute(kSinkName, false);
            logger::info(want_mute == core::kMute ? "Stumm" : "Stumm aufgehoben");
        }
        snap = server::query();
    }

    if (target.empty()) {
        if (active && find_sink(snap, kSinkName)) {
            streams::drop_play();
        } else {
            if (!teardown(snap, target, takeover)) core::mark_dirty();
            streams::drop_record();
        }
        publish::publish(snap, {.output = target, .no_device = no_device});
        return;
    }

    if (!active) {
        // Not confirmed: tried again in the next pass, the watchdog armed meanwhile.
        if (!teardown(snap, device, takeover)) core::mark_dirty();
        streams::keep_scope_record(snap, device);
        snap = server::query();
        publish::publish(snap, {.output = device, .no_device = no_device});
        return;
    }

    const OwnSink own = ensure_own_sink(snap, target, no_device);
    if (own == OwnSink::Missing) return;
    guard::armed(device);
    streams::keep_play(snap, target);
    streams::keep_routed_record(snap);
    // Before the applications come over, so that their sound is not held up by the first block.
    if (own == OwnSink::Loaded) sink_ops::wake_sink(sink_ops::own_sink(snap)->index);

    if (plan.active) {
        // The head of an active chain takes the default device on the chain's terms.
        chain_hook::head_duties(plan, takeover, no_device, own == OwnSink::Loaded);
        return;
    }
    take_default(snap, target, no_device, eq_feeds, takeover, own == OwnSink::Loaded);
}

}  // namespace audio::takeover
