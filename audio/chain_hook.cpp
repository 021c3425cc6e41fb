/*
 * Links the chain decisions to the live sound server. A pass calls plan first and hands the result
 * to head_duties, which takes the default sink, moves streams and publishes the status. leave is
 * the way out: it passes the sound to a successor and removes our streams and sink, or returns
 * false when no chain is active. These steps work on a snapshot read when they start, while
 * g_chain carries what must last from one pass to the next.
 */
#include "audio/internal/chain_hook.h"

#include "audio/internal/chain.h"
#include "audio/internal/chain_server.h"
#include "audio/internal/core.h"
#include "audio/internal/default_dev.h"
#include "audio/internal/publish.h"
#include "audio/internal/server.h"
#include "audio/internal/sink_ops.h"
#include "audio/internal/streams.h"
#include "support/logger.h"

namespace audio::chain_hook {
namespace {

// Control thread, except the peek, which the main-loop thread writes under the same lock.
chain::State g_chain;
// The head clears a restricted environment once per process to try again.
bool g_retried = false;

// The result points into cs.sinks, so it must not outlive the snapshot; null means that no sink
// has this name.
const chain::ChainSink* find(const chain::ChainSnap& cs, const std::string& name) {
    for (const chain::ChainSink& s : cs.sinks)
        if (s.name == name) return &s;
    return nullptr;
}

void announce_if_due() {
    if (!g_chain.announce) return;
    g_chain.announce = false;
    chain_server::announce(g_chain.announce_dev, g_chain.announce_ms);
}

void untangle(const chain::ChainSnap& cs, const chain::ChainPlan& p) {
    for (const chain::Move& m : chain::untangle(cs, p.device))
        sink_ops::move_input(m.input, m.sink);
}

// Returns the select_output flag of the pass.
bool take_default(const chain::ChainPlan& p, bool takeover, bool fresh_sink) {
    // Only the head touches the default, and only with takeover on; otherwise the user has nothing
    // to select.
    if (!takeover || !p.head) return false;
    chain::ChainSnap cs = chain_server::query();
    // The first restricted pass clears the flag and tries for real. If take sets it again, later
    // passes stop here and ask the user to select our sink for as long as another one is the
    // default.
    if (core::g_restricted) {
        if (g_retried) return cs.default_sink != kSinkName;
        g_retried = true;
        core::g_restricted = false;
    }
    default_dev::Attempt a;
    a.wanted = kSinkName;
    if (fresh_sink) a.confirm_ms = default_dev::kFreshSinkConfirmMs;
    a.refused_warning =
        "Sound chain: default device cannot be set here (restricted environment) - the user picks "
        "the sink";
    const chain::ChainSink* own = find(cs, kSinkName);
    if (own) a.to_sink = own->index;
    for (const chain::Move& m : chain::gather(cs, p.device)) a.moves.push_back(m.input);
    // A program that keeps resetting the default wins here too, as outside a chain.
    default_dev::Take t = default_dev::take(cs.default_sink, a);
    if (t == default_dev::Take::kYielded || t == default_dev::Take::kRefused) return true;
    // After kLost another pass is already marked as due, so the streams stay put and the user is
    // not asked.
    if (!own || t == default_dev::Take::kLost) return false;
    // Streams that followed the new default were moved by the server after cs was read.
    untangle(t == default_dev::Take::kTaken ? chain_server::query() : cs, p);
    return false;
}

void show_next(const chain::ChainPlan& p) {
    if (p.plays_into.empty() || p.plays_into == p.device) return;
    std::string app = chain::app_of_rank(chain::rank(p.plays_into));
    publish::output_desc(app.empty() ? p.plays_into : app);
}

void on_peek_info(pa_context*, const pa_server_info* i, void*) {
    if (i && i->default_sink_name) chain::on_peek(g_chain, i->default_sink_name);
}

}  // namespace

// Announcing comes straight after planning, so a choice that is due in g_chain goes out in the
// same pass.
chain::ChainPlan plan(const std::string& want) {
    chain::ChainSnap cs = chain_server::query();
    chain::ChainPlan p = chain::plan(cs, want, core::g_follow, g_chain, chain_server::now_ms());
    announce_if_due();
    return p;
}

void head_duties(const chain::ChainPlan& plan, bool takeover, bool no_device, bool fresh_sink) {
    bool select_output = take_default(plan, takeover, fresh_sink);
    // Read only after take_default, so that the published state includes the new default and the
    // moved streams.
    Snapshot snap = server::query();
    publish::publish(snap, {.output = plan.device,
                            .no_device = no_device,
                            .active = streams::both_alive(),
                            .select_output = select_output});
    show_next(plan);
}

// The order matters: the default and the programs' streams move to the successor first, and only
// then do our streams and our sink go. If our sink or the destination is missing from the
// snapshot, the handover is skipped but the removal still runs.
bool leave(const Snapshot& snap, const std::string& target, bool takeover) {
    chain::ChainSnap cs = chain_server::query();
    std::vector<chain::Member> all = chain::members(cs);
    if (!chain::active(all)) return false;
    std::string to = chain::next_member(all);
    if (to.empty()) to = chain::device(cs, target, g_chain, chain_server::now_ms());
    const chain::ChainSink* own = find(cs, kSinkName);
    const chain::ChainSink* dest = find(cs, to);
    if (own && dest) {
        logger::info("Sound chain: leaving, " + to + " takes over");
        // A default that is no longer ours was chosen by someone else and stays as it is.
        if (takeover && !core::g_restricted && cs.default_sink == kSinkName)
            sink_ops::set_default(to, 2000);
        if (!core::g_restricted)
            for (const chain::ChainInput& in : cs.inputs)
                if (in.sink == own->index && in.client != cs.own_client && in.member.empty())
                    sink_ops::move_input(in.index, dest->index);
    }
    streams::drop_play();
    if (streams::record_is_routed()) streams::drop_record();
    if (const SinkEntry* s = sink_ops::own_sink(snap)) sink_ops::unload_sink(s->owner_module);
    return true;
}

// Called from the event callback on the main-loop thread, so it must not wait: the reply arrives
// on that same thread. Dropping our reference does not cancel the request.
void peek(pa_context* c) {
    pa_operation* op = pa_context_get_server_info(c, on_peek_info, nullptr);
    if (op) pa_operation_unref(op);
}

}  // namespace audio::chain_hook
