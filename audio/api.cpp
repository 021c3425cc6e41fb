// The public functions: each costs a mutex and a copy, none waits for the sound server.
#include <chrono>
#include <mutex>
#include <thread>

#include "audio/engine.h"
#include "audio/internal/control.h"
#include "audio/internal/core.h"
#include "audio/internal/publish.h"
#include "audio/internal/streams.h"

namespace audio {
namespace {

std::thread g_thread;
// The exit handler may stop the engine on whatever thread calls exit, while the main thread
// stops it too: start and stop run one at a time.
std::mutex g_life_mtx;

}  // namespace

bool start(bool takeover) {
    using namespace core;
    std::lock_guard<std::mutex> life(g_life_mtx);
    if (g_ml) return true;
    g_takeover = takeover;
    g_stop_by_ms.store(0);
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        g_quit = false;
        g_dirty = true;
    }
    pa_threaded_mainloop* ml = pa_threaded_mainloop_new();
    if (!ml) return false;
    pa_threaded_mainloop_set_name(ml, "Orvln-audio");
    if (pa_threaded_mainloop_start(ml) < 0) {
        pa_threaded_mainloop_free(ml);
        return false;
    }
    g_ml = ml;
    g_rack.set_format(static_cast<float>(kRate));
    streams::prepare();
    g_thread = std::thread(control::control_loop);
    return true;
}

void stop() {
    using namespace core;
    std::lock_guard<std::mutex> life(g_life_mtx);
    if (!g_ml) return;
    // A pass that is waiting for a hanging server, and the hand-back after it, end in time; what
    // could not be handed back is left to the watchdog.
    g_stop_by_ms.store(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count() +
                       kStopBudgetMs);
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        g_quit = true;
    }
    g_cv.notify_all();
    if (g_thread.joinable()) g_thread.join();
    pa_threaded_mainloop_stop(g_ml);
    pa_threaded_mainloop_free(g_ml);
    g_ml = nullptr;
}

void set_active(bool on) {
    using namespace core;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        if (on == g_want_active) return;
        g_want_active = on;
        g_dirty = true;
    }
    g_cv.notify_all();
}

void set_output(const std::string& name) {
    using namespace core;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        if (name == g_want_output) return;
        g_want_output = name;
        g_dirty = true;
    }
    g_cv.notify_all();
}

void set_mute(bool on) {
    using namespace core;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        publish::muted_locked(on);
        g_want_mute = on ? kMute : kUnmute;
        g_dirty = true;
    }
    g_cv.notify_all();
}

void set_restore_hint(const std::string& name) {
    std::lock_guard<std::mutex> lock(core::g_mtx);
    core::g_restore_hint = name;
}

void set_params(const fx::Params& p) {
    {
        std::lock_guard<std::mutex> lock(core::g_params_mtx);
        core::g_params = p;
    }
    core::g_params_version.fetch_add(1);
}

void take_module_levels(float* out) {
    core::g_rack.take_levels(out);
}

uint64_t limiter_blocks() {
    return core::g_rack.limiter_blocks();
}

StreamCounters stream_counters() {
    return streams::counters();
}

std::vector<Device> devices() {
    std::lock_guard<std::mutex> lock(core::g_mtx);
    return core::g_devices;
}

Status status() {
    std::lock_guard<std::mutex> lock(core::g_mtx);
    return core::g_status;
}

void setup_devices() {}

bool has_system_filter() {
    return false;
}

void remove_system_filter() {}

}  // namespace audio
