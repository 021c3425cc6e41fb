/*
 * Runs the control loop, which brings the server into line with the user's wishes. Callbacks on
 * the main-loop thread only mark work as due; the loop then copies the wishes and either connects
 * or reconciles. Wishes are guarded by g_mtx and server work by the main-loop lock. The callbacks
 * take g_mtx while the main-loop lock is held, so the loop releases g_mtx before it takes that
 * lock; the reverse nesting could deadlock. On quit the loop ends and leave hands the sound back.
 */
#include "audio/internal/control.h"

#include <chrono>
#include <string>
#include <thread>

#include "audio/internal/chain_hook.h"
#include "audio/internal/collect.h"
#include "audio/internal/connecting.h"
#include "audio/internal/core.h"
#include "audio/internal/default_dev.h"
#include "audio/internal/publish.h"
#include "audio/internal/server.h"
#include "audio/internal/server_lock.h"
#include "audio/internal/sink_names.h"
#include "audio/internal/streams.h"
#include "audio/internal/takeover.h"
#include "support/logger.h"

namespace audio::control {
namespace {

using Clock = std::chrono::steady_clock;

constexpr pa_subscription_mask_t kEvents = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_CLIENT |
    PA_SUBSCRIPTION_MASK_SERVER);
// Sink 0x01, sink input 0x04, client 0x20 and server 0x80 add up to 0xA5.
static_assert(kEvents == 0xA5);

// One pass's copy of the wishes, so that slow server calls run without g_mtx.
struct Wishes {
    bool active;
    bool takeover;
    std::string want_output;
    std::string restore_hint;
    int want_mute;
};

// Set after a failed attempt and cleared on success, so the warning appears once per outage and
// not on every retry.
bool g_no_server = false;

void on_event(pa_context* c, pa_subscription_event_type_t t, uint32_t, void*) {
    unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    unsigned type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Sink events count whatever their type, but streams only when new and clients only when
    // changed, so a mere volume change on a stream starts no pass.
    bool due =
        facility == PA_SUBSCRIPTION_EVENT_SINK ||
        (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && type == PA_SUBSCRIPTION_EVENT_NEW) ||
        (facility == PA_SUBSCRIPTION_EVENT_CLIENT && type == PA_SUBSCRIPTION_EVENT_CHANGE) ||
        (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE);
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE)
        chain_hook::peek(c);
    if (due) core::mark_dirty();
}

// Only flags the loss, and the control loop tears the context down later. The signal goes out on
// every state change because try_connect waits for the state to move on.
void on_ctx_state(pa_context* c, void*) {
    pa_context_state_t st = pa_context_get_state(c);
    if (st == PA_CONTEXT_FAILED || st == PA_CONTEXT_TERMINATED) {
        core::g_ctx_lost.store(true);
        core::mark_dirty();
    }
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

void disconnect_locked() {
    streams::drop_play();
    streams::drop_record();
    pa_context* c = core::g_ctx.load();
    if (!c) return;
    // The callbacks go first: disconnecting ends in the terminated state, which on_ctx_state would
    // otherwise report as a lost connection.
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_set_subscribe_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
    core::g_ctx.store(nullptr);
}

pa_context* new_context() {
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, core::kAppName);
    pa_proplist_sets(pl, PA_PROP_APPLICATION_ID, core::kAppId);
    pa_proplist_sets(pl, PA_PROP_APPLICATION_ICON_NAME, "orvalune");
    pa_proplist_sets(pl, PA_PROP_MEDIA_NAME, "control");
    pa_context* c =
        pa_context_new_with_proplist(pa_threaded_mainloop_get_api(core::g_ml), core::kAppName, pl);
    pa_proplist_free(pl);
    return c;
}

bool try_connect() {
    pa_context* c = new_context();
    if (!c) return false;
    // Stored before the outcome is known, so that connect can find and drop the context after a
    // failure.
    core::g_ctx.store(c);
    core::g_ctx_lost.store(false);
    pa_context_set_state_callback(c, on_ctx_state, nullptr);
    if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    server::wait_while([c] { return connecting(c); }, 5000);
    return pa_context_get_state(c) == PA_CONTEXT_READY;
}

// Main-loop lock held; unlocks it before returning.
void connect(const Wishes& w) {
    if (try_connect()) {
        pa_context* c = core::g_ctx.load();
        // Set before subscribing, so that no early event is missed.
        pa_context_set_subscribe_callback(c, on_event, nullptr);
        server::wait_op(pa_context_subscribe(c, kEvents, server::on_success, nullptr));
        std::string kind;
        collect::server_name(c, &kind);
        // PipeWire's PulseAudio service includes "PipeWire" in its server name, hence the
        // substring search.
        streams::set_graph_server(kind.find("PipeWire") != std::string::npos);
        const char* server_name = pa_context_get_server(c);
        logger::info(std::string("Tonserver verbunden: ") + (server_name ? server_name : ""));
        // The hint fills only an empty g_follow, so a device already being followed survives a
        // reconnect.
        if (core::g_follow.empty() && !sink_names::is_front(w.restore_hint))
            core::g_follow = w.restore_hint;
        g_no_server = false;
        takeover::reconcile(w.active, w.want_output, w.takeover, w.want_mute);
        pa_threaded_mainloop_unlock(core::g_ml);
        return;
    }
    if (core::g_ctx.load()) disconnect_locked();
    pa_threaded_mainloop_unlock(core::g_ml);
    if (!g_no_server) logger::warn("Kein Tonserver erreichbar");
    publish::no_server();
    // The next attempt follows the debounce pause.
    core::mark_dirty();
    g_no_server = true;
}

// Waits for work under g_mtx; false when the thread must end.
bool wait_for_work(std::unique_lock<std::mutex>& lock) {
    // Work already due skips the wait, but quit still wins over it.
    if (core::g_dirty) return !core::g_quit;
    for (;;) {
        // The deadline is fixed before the inner loop, so spurious wakeups do not stretch the two
        // seconds.
        auto deadline = Clock::now() + std::chrono::seconds(2);
        while (!core::g_quit && !core::g_dirty) {
            if (core::g_cv.wait_until(lock, deadline) == std::cv_status::timeout) break;
        }
        if (core::g_quit) return false;
        if (core::g_dirty) return true;
        // Idle deadline: only a missing or lost connection, or a passive state, retries by itself.
        if (!core::g_ctx.load() || core::g_ctx_lost.load() || core::g_status.state == kPassive)
            return true;
        lock.unlock();
        streams::report_stats();
        lock.lock();
    }
}

// Teardown needs a live connection and the server lock. It must run before the disconnect, since
// it works through that same connection.
void leave() {
    pa_threaded_mainloop_lock(core::g_ml);
    if (core::g_ctx.load() && !core::g_ctx_lost.load()) {
        Snapshot snap = server::query();
        const bool ours = core::g_module != core::kNone;
        // A passive instance owns nothing on the server, not even a sink named like its own.
        if (server_lock::held() && !(snap.other_instance && !ours) &&
            !takeover::teardown(snap, core::g_follow, core::g_takeover) && ours)
            logger::warn("Rueckgabe an " + core::g_follow +
                         " nicht bestaetigt — der Waechter gibt den Ton zurueck");
    }
    disconnect_locked();
    // Only now: a next instance that takes the lock finds the server handed back.
    server_lock::release();
    pa_threaded_mainloop_unlock(core::g_ml);
    streams::final_stats();
}

}  // namespace

void control_loop() {
    for (;;) {
        streams::report_stats();
        Wishes w;
        {
            std::unique_lock<std::mutex> lock(core::g_mtx);
            if (!wait_for_work(lock)) break;
        }
        // Debounce: wishes and events that arrive meanwhile join this pass.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        {
            std::lock_guard<std::mutex> lock(core::g_mtx);
            w = {core::g_want_active, core::g_takeover, core::g_want_output, core::g_restore_hint,
                 core::g_want_mute};
            // Cleared under the same lock as the copy: a wish that arrives later sets it again and
            // gets its own pass.
            core::g_dirty = false;
            // A mute wish is valid for one pass; left in place, it would override later changes by
            // the user.
            core::g_want_mute = core::kMuteNone;
        }
        pa_threaded_mainloop_lock(core::g_ml);
        if (core::g_ctx_lost.load()) {
            disconnect_locked();
            // The module index belonged to the old connection and may mean something else on a
            // restarted server.
            core::g_module = core::kNone;
            default_dev::new_server();
            // connect releases the main-loop lock itself, unlike reconcile below.
            connect(w);
        } else if (core::g_ctx.load()) {
            takeover::reconcile(w.active, w.want_output, w.takeover, w.want_mute);
            pa_threaded_mainloop_unlock(core::g_ml);
        } else {
            connect(w);
        }
    }
    leave();
}

}  // namespace audio::control
