// The engine's process-wide state, shared by its files. Only the engine includes this.
//
// Locks: the main-loop lock may be held while taking g_mtx, g_params_mtx or g_tap_mtx, never the
// other way round, and those three never nest. Public functions take only the small mutexes.
#pragma once

#include <pulse/pulseaudio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine.h"
#include "fx/params.h"
#include "fx/rack.h"

namespace audio::core {

inline constexpr uint32_t kNone = UINT32_MAX;
inline constexpr int kRate = 48000;
inline constexpr const char* kAppName = "Orvalune";
inline constexpr const char* kAppId = "org.orvalune.Orvalune";
// audio::stop blocks its caller about this long at most, however many requests run out.
inline constexpr int kStopBudgetMs = 5000;

// A pending mute request (g_want_mute).
inline constexpr int kMuteNone = -1;
inline constexpr int kUnmute = 0;
inline constexpr int kMute = 1;

// Set by start/stop only.
extern pa_threaded_mainloop* g_ml;
// Changed by the control thread under the main-loop lock.
extern std::atomic<pa_context*> g_ctx;
extern std::atomic<bool> g_ctx_lost;
// Set by audio::stop (steady clock, ms): no wait for the server lasts beyond it. 0: none.
extern std::atomic<int64_t> g_stop_by_ms;

// Wishes, flags and the published state, under g_mtx.
extern std::mutex g_mtx;
extern std::condition_variable g_cv;
extern bool g_dirty;
extern bool g_quit;
extern bool g_want_active;
extern std::string g_want_output;
extern std::string g_restore_hint;
extern int g_want_mute;  // kMuteNone, kUnmute or kMute
// The published state and device list: written by the publisher (publish.h) only.
extern Status g_status;
extern std::vector<Device> g_devices;

// Written before the control thread starts.
extern bool g_takeover;

extern std::mutex g_params_mtx;
extern fx::Params g_params;
extern std::atomic<int> g_params_version;
extern std::atomic<int> g_applied_version;

// Processing on the stream thread; set_format only with the main-loop lock held and no stream.
extern fx::Rack g_rack;

// Control thread only.
extern std::string g_follow;
extern uint32_t g_module;
extern bool g_restricted;
// The engine's connection was seen showing a stale default: the default is read over a fresh
// connection (fresh_look) until the connection is lost.
extern bool g_stale_default;
extern bool g_snap_no_sink;

// Sets g_dirty and wakes the control thread. Takes g_mtx.
void mark_dirty();

}  // namespace audio::core
