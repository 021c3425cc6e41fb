/*
 * Turns PulseAudio's asynchronous requests into blocking calls for a control thread. The caller
 * holds the main-loop lock: each wait gives it up while sleeping, callbacks on the loop's thread
 * signal, and the waiter checks its condition again. A timer adds regular wake-ups, so a silent
 * server cannot hold a wait beyond its end, and the deadline in core::g_stop_by_ms shortens waits
 * further. On top of these waits, query puts sinks, playbacks and recordings into one Snapshot.
 */
#include "audio/internal/server.h"

#include <chrono>
#include <cstring>

#include "audio/internal/collect.h"
#include "audio/internal/core.h"
#include "audio/internal/fresh_look.h"
#include "audio/internal/sink_names.h"
#include "support/logger.h"

namespace audio::server {
namespace {

using Clock = std::chrono::steady_clock;

// Counts timeouts of wait_for only; wait_while and wait_ms leave it alone.
uint64_t g_missed = 0;

// The end of a wait of timeout_ms from now: audio::stop's deadline cuts it short.
Clock::time_point until(int timeout_ms) {
    Clock::time_point own = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Milliseconds on the steady clock, with 0 for no stop under way. With the deadline 800 ms
    // off, a wait of 5000 ms ends after 800.
    int64_t stop_by = core::g_stop_by_ms.load();
    if (stop_by == 0) return own;
    Clock::time_point stop{std::chrono::milliseconds(stop_by)};
    return stop < own ? stop : own;
}

// Wake-up period of a wait that ends at the given time: at most 100 ms.
int wake_in(Clock::time_point end) {
    // The count is cut to whole milliseconds, so the last 0.4 ms would give 0 and is raised to 1.
    // With 250 ms left the sleeps are about 100, 100 and 50.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(left < 1 ? 1 : left > 100 ? 100 : left);
}

void on_wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void*) {
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

// A one-shot main-loop timer that wakes a waiting control thread; freed with the object.
class WakeTimer {
  public:
    WakeTimer() : api_(pa_threaded_mainloop_get_api(core::g_ml)) {}
    // Freeing the event touches the main loop, so the object must also go out of scope under the
    // lock.
    ~WakeTimer() {
        if (ev_) api_->time_free(ev_);
    }
    WakeTimer(const WakeTimer&) = delete;
    WakeTimer& operator=(const WakeTimer&) = delete;

    void arm(int ms) {
        struct timeval tv;
        // Only a wake-up: elapsed time is measured on the monotonic clock.
        pa_gettimeofday(&tv);
        pa_timeval_add(&tv, static_cast<pa_usec_t>(ms) * PA_USEC_PER_MSEC);
        if (!ev_)
            ev_ = api_->time_new(api_, &tv, on_wake, nullptr);
        else
            api_->time_restart(ev_, &tv);
    }

  private:
    pa_mainloop_api* api_;
    pa_time_event* ev_ = nullptr;
};

struct QueryCtx {
    Snapshot* snap;
    uint32_t own;
};

// Called once per recording stream, then once more with eol set at the end or on an error. Only
// that last call signals, since the operation is still running before it.
void on_output(pa_context*, const pa_source_output_info* i, int eol, void* userdata) {
    if (eol != 0 || !i) {
        pa_threaded_mainloop_signal(core::g_ml, 0);
        return;
    }
    auto* q = static_cast<QueryCtx*>(userdata);
    const char* app = collect::prop(i->proplist, PA_PROP_APPLICATION_NAME);
    if (app && std::strcmp(app, core::kAppName) == 0 && i->client != q->own)
        q->snap->other_instance = true;
}

}  // namespace

// The state is checked before the clock, so an answer that arrives right at the end still counts.
// True means only that the operation stopped running: a refused or cancelled one gives true too.
// The caller keeps its reference.
bool wait_for(pa_operation* op, int timeout_ms) {
    Clock::time_point end = until(timeout_ms);
    WakeTimer timer;
    for (;;) {
        if (pa_operation_get_state(op) != PA_OPERATION_RUNNING) return true;
        if (Clock::now() >= end) {
            ++g_missed;
            return false;
        }
        timer.arm(wake_in(end));
        pa_threaded_mainloop_wait(core::g_ml);
    }
}

// Takes over the caller's reference, and a null operation is simply a failure.
bool wait_op(pa_operation* op) {
    if (!op) return false;
    bool done = wait_for(op, 5000);
    if (!done) {
        logger::warn("Tonserver antwortet nicht — Anfrage verworfen");
        // Callers pass pointers to their own locals as userdata; after the cancel no late answer
        // can write through them.
        pa_operation_cancel(op);
    }
    pa_operation_unref(op);
    return done;
}

// Tells nothing about how it ended, so the caller has to look at its condition again.
void wait_while(const std::function<bool()>& busy, int timeout_ms) {
    Clock::time_point end = until(timeout_ms);
    WakeTimer timer;
    while (busy() && Clock::now() < end) {
        timer.arm(wake_in(end));
        pa_threaded_mainloop_wait(core::g_ml);
    }
}

void wait_ms(int ms) {
    Clock::time_point end = until(ms);
    WakeTimer timer;
    while (Clock::now() < end) {
        timer.arm(wake_in(end));
        pa_threaded_mainloop_wait(core::g_ml);
    }
}

uint64_t missed() {
    return g_missed;
}

bool stopping() {
    return core::g_stop_by_ms.load() != 0;
}

void on_success(pa_context*, int, void*) {
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

uint32_t own_client() {
    pa_context* c = core::g_ctx.load();
    return c ? pa_context_get_index(c) : PA_INVALID_INDEX;
}

std::string error_text() {
    pa_context* c = core::g_ctx.load();
    return pa_strerror(c ? pa_context_errno(c) : PA_ERR_UNKNOWN);
}

// While g_stale_default is set, the answer on this context is not used and fresh_look supplies the
// name; an empty name counts as failure.
bool read_default(pa_context* c, std::string* out) {
    if (!core::g_stale_default) return collect::default_sink(c, out);
    *out = fresh_look::default_sink();
    return !out->empty();
}

std::string default_sink() {
    std::string name;
    pa_context* c = core::g_ctx.load();
    if (c) read_default(c, &name);
    return name;
}

Snapshot query() {
    Snapshot snap;
    pa_context* c = core::g_ctx.load();
    if (!c) return snap;
    QueryCtx q{&snap, own_client()};
    bool info = read_default(c, &snap.default_sink);
    std::vector<collect::Sink> sinks;
    bool sinks_done = collect::sinks(c, &sinks);
    for (collect::Sink& s : sinks) snap.sinks.push_back(std::move(s.entry));
    std::vector<collect::Input> inputs;
    bool inputs_done = collect::inputs(c, &inputs);
    for (const collect::Input& in : inputs)
        snap.inputs.push_back({in.index, in.sink, in.client, in.app == core::kAppName,
                               in.app == sink_names::kEqualizerApp});
    bool outputs = wait_op(pa_context_get_source_output_info_list(c, on_output, &q));
    // One failed read leaves entries out, so a missing sink or stream proves nothing unless
    // complete is set.
    snap.complete = info && sinks_done && inputs_done && outputs;
    // on_output finds another instance by its recordings, this loop by its playbacks.
    for (const InputEntry& in : snap.inputs)
        if (in.is_self && in.client != q.own) snap.other_instance = true;
    return snap;
}

}  // namespace audio::server
