/*
 * Holds the state shared by the engine's threads, and mark_dirty, which wakes the control loop.
 */
#include "audio/internal/core.h"

namespace audio::core {

pa_threaded_mainloop* g_ml = nullptr;
std::atomic<pa_context*> g_ctx{nullptr};
std::atomic<bool> g_ctx_lost{false};
std::atomic<int64_t> g_stop_by_ms{0};

std::mutex g_mtx;
std::condition_variable g_cv;
// Starts true, so the first pass runs at once and connects.
bool g_dirty = true;
bool g_quit = false;
bool g_want_active = false;
std::string g_want_output;
std::string g_restore_hint;
int g_want_mute = kMuteNone;
Status g_status;
std::vector<Device> g_devices;

bool g_takeover = true;

std::mutex g_params_mtx;
fx::Params g_params;
std::atomic<int> g_params_version{1};
std::atomic<int> g_applied_version{0};

fx::Rack g_rack;

std::string g_follow;
uint32_t g_module = kNone;
bool g_restricted = false;
bool g_stale_default = false;
bool g_snap_no_sink = false;

// Setting the flag under g_mtx keeps a wakeup from slipping between the waiter's check and its
// sleep.
void mark_dirty() {
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        g_dirty = true;
    }
    g_cv.notify_all();
}

}  // namespace audio::core
