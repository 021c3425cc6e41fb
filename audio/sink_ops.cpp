/*
 * Sends the requests that change the server's sinks and streams, and reads answers about our own
 * sink out of a Snapshot. The requests block through the server waits, so they need the main-loop
 * lock; without a context they do nothing or report failure. load_sink records the module in
 * core::g_module, and own_sink and lost_the_name use that index to tell our sink from another of
 * the same name.
 */
#include "audio/internal/sink_ops.h"

#include <algorithm>
#include <cstdlib>

#include "audio/internal/collect.h"
#include "audio/internal/core.h"
#include "audio/internal/server.h"
#include "audio/internal/sink_names.h"
#include "support/logger.h"

namespace audio::sink_ops {
namespace {

bool g_snap_warned = false;

// An awake sink holds about what its streams asked for; a sleeping one the rest of its block.
constexpr pa_usec_t kAwakeSlack = 100000;

struct Latency {
    pa_usec_t now = 0;
    pa_usec_t configured = 0;
};

// The server's failure answer carries PA_INVALID_INDEX, the value load_sink starts from.
void on_module(pa_context*, uint32_t index, void* userdata) {
    *static_cast<uint32_t*>(userdata) = index;
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

void on_latency(pa_context*, const pa_sink_info* i, int eol, void* userdata) {
    if (eol == 0 && i) *static_cast<Latency*>(userdata) = {i->latency, i->configured_latency};
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

}  // namespace

// The single quotes keep the property list, spaces included, one module argument. The sink_name
// has to match kSinkName, by which own_sink looks for the result.
const char* const kSinkArgs =
    "sink_name=orvalune rate=48000 channels=2 channel_map=front-left,front-right "
    "sink_properties='device.description=Orvalune monitor.channel-volumes=true "
    "device.icon_name=orvalune quorrel.chain=2'";

bool load_sink() {
    pa_context* c = core::g_ctx.load();
    uint32_t index = PA_INVALID_INDEX;
    if (c)
        server::wait_op(
            pa_context_load_module(c, "module-null-sink", kSinkArgs, on_module, &index));
    // The index decides, not the result of wait_op: it is still invalid after a timeout, a refusal
    // or a missing context.
    if (index != PA_INVALID_INDEX) {
        core::g_module = index;
        logger::info("Virtuelle Senke geladen (Modul " + std::to_string(index) + ")");
        return true;
    }
    logger::error("Virtuelle Senke nicht ladbar: " + server::error_text());
    if (c && pa_context_errno(c) == PA_ERR_ACCESS && std::getenv("SNAP")) {
        if (!g_snap_warned) {
            g_snap_warned = true;
            logger::warn(
                "Snap: the sound server denies load-module (Ubuntu PulseAudio, module-snap-policy) "
                "- showing the hint to the .deb package");
        }
        core::g_snap_no_sink = true;
    }
    return false;
}

void unload_sink(uint32_t module) {
    pa_context* c = core::g_ctx.load();
    if (module == core::kNone || !c) return;
    server::wait_op(pa_context_unload_module(c, module, server::on_success, nullptr));
    logger::info("Virtuelle Senke abgebaut (Modul " + std::to_string(module) + ")");
}

// Like wait_op, but with the caller's own time limit. A refusal goes unnoticed here; default_is
// shows whether the change took hold.
void set_default(const std::string& name, int timeout_ms) {
    pa_context* c = core::g_ctx.load();
    if (!c) return;
    pa_operation* op = pa_context_set_default_sink(c, name.c_str(), server::on_success, nullptr);
    if (!op) return;
    if (!server::wait_for(op, timeout_ms)) {
        logger::warn("Tonserver antwortet nicht — Anfrage verworfen");
        pa_operation_cancel(op);
    }
    pa_operation_unref(op);
}

// Reads once per full 100 ms: 250 gives two reads, anything below 100 none and thus false.
bool default_is(const std::string& name, int within_ms) {
    for (int i = 0; i < within_ms / 100; ++i) {
        pa_context* c = core::g_ctx.load();
        std::string now;
        // A server that does not answer shows nothing more in the next read.
        if (!c || !server::read_default(c, &now)) return false;
        if (now == name) return true;
        server::wait_ms(100);
    }
    return false;
}

// Suspends and resumes a sink whose latency is over 100 ms above the configured one. With 20 ms
// configured, 110 ms is left alone and 2000 ms is not.
void wake_sink(uint32_t sink) {
    pa_context* c = core::g_ctx.load();
    Latency lat;
    if (!c || !server::wait_op(pa_context_get_sink_info_by_index(c, sink, on_latency, &lat)) ||
        lat.now <= lat.configured + kAwakeSlack)
        return;
    server::wait_op(pa_context_suspend_sink_by_index(c, sink, 1, server::on_success, nullptr));
    server::wait_op(pa_context_suspend_sink_by_index(c, sink, 0, server::on_success, nullptr));
}

void move_input(uint32_t input, uint32_t sink) {
    pa_context* c = core::g_ctx.load();
    if (c)
        server::wait_op(
            pa_context_move_sink_input_by_index(c, input, sink, server::on_success, nullptr));
}

// Polls until the given inputs sit on the sink, and repeats the move once for those that do not. A
// stream that has ended is missing from the snapshot and no longer waited for. Only the pauses
// count as waited, not the time the queries take.
void settle_moves(const std::vector<uint32_t>& inputs, uint32_t sink) {
    constexpr int kPollMs = 100;
    constexpr int kAgainAfterMs = 500;
    constexpr int kGiveUpMs = 1500;
    bool again = false;
    for (int waited = 0; waited < kGiveUpMs; waited += kPollMs) {
        Snapshot snap = server::query();
        if (!snap.complete) return;
        std::vector<uint32_t> pending;
        for (const InputEntry& in : snap.inputs)
            if (in.sink != sink &&
                std::find(inputs.begin(), inputs.end(), in.index) != inputs.end())
                pending.push_back(in.index);
        if (pending.empty()) return;
        // Reached in the sixth round, after five pauses of 100 ms.
        if (!again && waited >= kAgainAfterMs) {
            again = true;
            logger::info("Verschieben von " + std::to_string(pending.size()) +
                         " Wiedergaben nicht ausgefuehrt — noch einmal");
            for (uint32_t input : pending) move_input(input, sink);
        }
        server::wait_ms(kPollMs);
    }
}

void set_mute(const std::string& sink, bool on) {
    pa_context* c = core::g_ctx.load();
    if (c)
        server::wait_op(pa_context_set_sink_mute_by_name(c, sink.c_str(), on ? 1 : 0,
                                                         server::on_success, nullptr));
}

// With no module of our own on record, the name alone has to do.
const SinkEntry* own_sink(const Snapshot& snap) {
    if (core::g_module == core::kNone) return find_sink(snap, kSinkName);
    for (const SinkEntry& s : snap.sinks)
        if (s.owner_module == core::g_module && s.name == kSinkName) return &s;
    return nullptr;
}

// True when our module's sink got another name, or when the name belongs to a sink with a lower
// module index or no module. If ours is module 30, a holder from module 27 wins, one from 35 does
// not.
bool lost_the_name(const Snapshot& snap) {
    if (core::g_module == core::kNone) return false;
    for (const SinkEntry& s : snap.sinks) {
        if (s.owner_module == core::g_module) {
            if (s.name != kSinkName) return true;
        } else if (s.name == kSinkName &&
                   (s.owner_module < core::g_module || s.owner_module == core::kNone)) {
            return true;
        }
    }
    return false;
}

bool eq_feeds_us(const Snapshot& snap) {
    const SinkEntry* own = find_sink(snap, kSinkName);
    if (!own) return false;
    for (const InputEntry& in : snap.inputs)
        if (in.is_eq && in.sink == own->index) return true;
    return false;
}

// The first equalizer sink in the snapshot's order, or an empty string.
std::string downstream_sink(const Snapshot& snap) {
    for (const SinkEntry& s : snap.sinks)
        if (sink_names::is_equalizer(s.name)) return s.name;
    return "";
}

}  // namespace audio::sink_ops
