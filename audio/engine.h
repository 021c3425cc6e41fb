// The audio engine's public face: wishes in, status and device list out, never waiting for the
// sound server. Everything else of the engine stays behind these functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fx/params.h"

namespace audio {

inline constexpr const char* kSinkName = "orvalune";

struct Device {
    std::string name;
    std::string description;
};

// Status::state.
inline constexpr int kConnecting = 0;
inline constexpr int kRunning = 1;
inline constexpr int kNoServer = 2;
// Another installation is active and this one stays passive.
inline constexpr int kPassive = 3;

struct Status {
    int state = kConnecting;
    bool active = false;
    std::string output;
    std::string output_desc;
    bool no_device = false;
    std::string follow;
    bool muted = false;
    bool select_output = false;
    bool setup_needed = false;
    bool permission_needed = false;
    bool snap_no_sink = false;
};

bool start(bool takeover);
void stop();

void set_active(bool on);
void set_output(const std::string& name);
void set_mute(bool on);
void set_restore_hint(const std::string& name);
void set_params(const fx::Params& p);

void take_module_levels(float* out);
uint64_t limiter_blocks();

// The playback and record streams' trouble since the start, for diagnostics.
struct StreamCounters {
    uint64_t underflows = 0;
    uint64_t drop_events = 0;
    uint64_t dropped_bytes = 0;
    // Of the drop events, the queues the latency guard threw away, and the last one's length.
    uint64_t flushes = 0;
    uint64_t last_flush_ms = 0;
    // The playback pre-buffer as grown by underflows.
    int prebuf_ms = 0;
};
StreamCounters stream_counters();

std::vector<Device> devices();
Status status();

void setup_devices();
bool has_system_filter();
void remove_system_filter();

// Newest n frames of the processed sound, oldest first; false before the first block.
bool tap(float* left, float* right, int n, float* rate, uint64_t* serial);
void take_peaks(float* left, float* right);

// Emergency hand-back from the watchdog child: single-threaded, own connection.
bool rescue(const std::string& device);

}  // namespace audio
