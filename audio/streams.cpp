#include "audio/internal/streams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "audio/internal/core.h"
#include "audio/internal/server.h"
#include "audio/internal/stall_watch.h"
#include "audio/internal/tap.h"
#include "support/logger.h"

namespace audio::streams {
namespace {

// The server never moves either stream: when its device goes, the stream fails and the next pass
// reconnects it where the pass decides.
constexpr pa_stream_flags_t kPlayFlags = static_cast<pa_stream_flags_t>(
    PA_STREAM_DONT_MOVE | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
constexpr pa_stream_flags_t kRecordFlags =
    static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
// The scope alone must not keep an idle device awake.
constexpr pa_stream_flags_t kScopeFlags =
    static_cast<pa_stream_flags_t>(kRecordFlags | PA_STREAM_DONT_INHIBIT_AUTO_SUSPEND);
static_assert(kPlayFlags == 0x20A && kRecordFlags == 0x2200 && kScopeFlags == 0xA200);
constexpr pa_usec_t kMaxPlayLatency = 300000;
constexpr int kChannels = 2;
// Interleaved 32-bit float stereo.
constexpr size_t kFrameBytes = kChannels * sizeof(float);
static_assert(kFrameBytes == 8);
// Sound the server collects before it plays; the latency it adds is about this much. Every
// underflow adds a step, up to the target length.
constexpr int kPrebufMs = 30;
constexpr int kPrebufStepMs = 5;
constexpr int kMaxPrebufMs = 60;
// Underflows this close together are one event (a device that woke up late) and grow the
// pre-buffer by one step only. Those around a gap in the recording do not count at all.
constexpr std::chrono::seconds kGrowthPause{2};
// How much the device takes from the queue at once. The server grants a pre-buffer of at most
// the target length less the request size, and renders the target length less two requests
// ahead; a device that takes as much as the pre-buffer in one go empties the queue each time
// and underflows on the slightest delay of the monitor's next block.
constexpr int kDeviceBlockMs = 10;
// PipeWire makes that block the cycle of the device's whole graph, which a busy machine cannot
// keep at 10 ms; there the device takes half this target at a time.
constexpr int kGraphTargetMs = 60;
// The record fragment sets the cycle of our sink's whole graph on PipeWire: 10 ms made it 256
// frames (5.3 ms), which a busy machine cannot keep, and every client on it ran dry now and then.
// A fragment of exactly one cycle hands on each cycle's sound as it comes (40 ms made the sound
// 40 to 60 ms later). 512 frames (10.7 ms) halves the wait of the default 1024-frame cycle and
// the step in which the queue to the device grows, and busy machines keep it.
constexpr uint32_t kGraphFragmentFrames = 512;
constexpr int kFragmentMs = 10;
// A playing queue longer than this is left over from a stall: the server never plays it faster,
// so it is thrown away at once. Normal queues stay near the pre-buffer.
constexpr pa_usec_t kStaleQueue = 150000;
// A queue this much above the pre-buffer in this many reports in a row (half a second) is left
// over too; a single report that high is only the jitter of a busy machine.
constexpr pa_usec_t kExcessQueue = 40000;
constexpr int kExcessReports = 5;
// The server is asked where it stands after this much written sound, so that a stall's backlog
// shows within a fraction of a second instead of at libpulse's next update (up to 1.5 s).
constexpr size_t kTimingEvery = static_cast<size_t>(core::kRate) * kFrameBytes / 10;
// Big enough for any fragment the server hands out in practice, so the read callback never grows
// it.
constexpr size_t kScratchReserve = static_cast<size_t>(core::kRate) * kChannels;

pa_stream* g_play = nullptr;
pa_stream* g_rec = nullptr;
std::string g_play_sink;
std::string g_rec_source;
bool g_rec_routed = false;  // main-loop lock: written by the control thread, read in on_read
std::vector<float> g_scratch;

// Stream thread, or the control thread with no playback stream.
size_t g_since_timing = 0;
bool g_timing_pending = false;
// Main-loop lock: grown by the underflow callback, used by each new playback stream.
int g_prebuf_ms = kPrebufMs;
std::chrono::steady_clock::time_point g_grown_at;  // main-loop lock
int g_excess_reports = 0;                          // stream thread
bool g_flushed = false;      // main-loop lock: the queue was thrown away since the last underflow
stall_watch::Watch g_watch;  // main-loop lock: gaps in the routed recording
bool g_graph = false;        // main-loop lock

std::atomic<uint64_t> g_underflows{0};
std::atomic<uint64_t> g_drop_events{0};
std::atomic<uint64_t> g_dropped{0};
std::atomic<uint64_t> g_flushes{0};
std::atomic<uint64_t> g_last_flush_ms{0};
std::atomic<int> g_prebuf_seen{kPrebufMs};  // g_prebuf_ms for the diagnostics, without the lock

bool g_report_started = false;
std::chrono::steady_clock::time_point g_report_at;
uint64_t g_report_drops = 0;
uint64_t g_report_underflows = 0;

const pa_sample_spec kSpec = {PA_SAMPLE_FLOAT32LE, core::kRate, kChannels};

uint32_t ms_bytes(int ms) {
    return static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(ms) * 1000, &kSpec));
}

bool alive(pa_stream* s) {
    if (!s) return false;
    pa_stream_state_t st = pa_stream_get_state(s);
    return st == PA_STREAM_CREATING || st == PA_STREAM_READY;
}

void on_stream_state(pa_stream* s, void*) {
    pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) core::mark_dirty();
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

// The device takes kDeviceBlockMs at a time, so that what stays queued between two of its turns
// grows with the pre-buffer: a larger pre-buffer is a larger margin. A graph server keeps the
// server's own request size.
pa_buffer_attr play_attr() {
    const int request_ms = g_prebuf_ms - kDeviceBlockMs;
    pa_buffer_attr attr;
    attr.maxlength = ms_bytes(500);
    attr.tlength = ms_bytes(g_graph ? kGraphTargetMs : g_prebuf_ms + request_ms);
    attr.prebuf = ms_bytes(g_prebuf_ms);
    attr.minreq = g_graph ? static_cast<uint32_t>(-1) : ms_bytes(request_ms);
    attr.fragsize = static_cast<uint32_t>(-1);
    return attr;
}

// A machine that cannot keep the pre-buffer's margin gets a larger one, for the rest of the run.
void on_underflow(pa_stream* s, void*) {
    g_underflows.fetch_add(1);
    if (s != g_play) return;
    // Emptied by our own flush, not by a machine too slow for the margin.
    if (g_flushed) {
        g_flushed = false;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!stall_watch::underflow_counts(g_watch, now)) return;
    if (g_prebuf_ms >= kMaxPrebufMs || now - g_grown_at < kGrowthPause) return;
    g_grown_at = now;
    g_prebuf_ms = std::min(g_prebuf_ms + kPrebufStepMs, kMaxPrebufMs);
    g_prebuf_seen.store(g_prebuf_ms);
    pa_buffer_attr attr = play_attr();
    pa_operation* op = pa_stream_set_buffer_attr(s, &attr, nullptr, nullptr);
    if (op) pa_operation_unref(op);
}

// How much sound the server holds for the device, from its last report and what was written
// since. pa_stream_get_latency is no use here: its interpolated clock runs on through a stall and
// never runs back, so it reports nothing queued while seconds are.
bool play_queue(pa_stream* s, pa_usec_t* out) {
    const pa_timing_info* ti = pa_stream_get_timing_info(s);
    if (!ti || ti->write_index_corrupt || ti->read_index_corrupt) return false;
    int64_t queued = ti->write_index - ti->read_index;
    pa_usec_t usec = queued > 0 ? pa_bytes_to_usec(static_cast<uint64_t>(queued), &kSpec) : 0;
    if (ti->playing) {
        struct timeval now;
        pa_gettimeofday(&now);
        if (pa_timeval_cmp(&now, &ti->timestamp) > 0) {
            pa_usec_t played = pa_timeval_diff(&now, &ti->timestamp);
            usec = usec > played ? usec - played : 0;
        }
    }
    *out = usec;
    return true;
}

// The underflow that follows is our own doing and does not grow the pre-buffer.
void flush_queue(pa_stream* s, pa_usec_t queued) {
    pa_operation* op = pa_stream_flush(s, nullptr, nullptr);
    if (!op) return;
    pa_operation_unref(op);
    g_flushed = true;
    g_dropped.fetch_add(pa_usec_to_bytes(queued, &kSpec));
    g_drop_events.fetch_add(1);
    g_flushes.fetch_add(1);
    g_last_flush_ms.store(queued / 1000);
}

void on_timing_done(pa_stream*, int, void*) {
    g_timing_pending = false;
}

void ask_timing(size_t written) {
    g_since_timing += written;
    if (g_timing_pending || g_since_timing < kTimingEvery) return;
    pa_operation* op = pa_stream_update_timing_info(g_play, on_timing_done, nullptr);
    if (!op) return;
    pa_operation_unref(op);
    g_timing_pending = true;
    g_since_timing = 0;
}

// Every fresh report of the server: a queue that is still playing but far longer than normal
// only makes everything late, so it goes.
void on_play_timing(pa_stream* s, void*) {
    if (s != g_play || pa_stream_get_state(s) != PA_STREAM_READY) return;
    const pa_timing_info* ti = pa_stream_get_timing_info(s);
    pa_usec_t queued = 0;
    if (!ti || !ti->playing || !play_queue(s, &queued)) return;
    const pa_usec_t normal = static_cast<pa_usec_t>(g_prebuf_ms) * 1000;
    g_excess_reports = queued > normal + kExcessQueue ? g_excess_reports + 1 : 0;
    if (queued <= kStaleQueue && g_excess_reports < kExcessReports) return;
    g_excess_reports = 0;
    flush_queue(s, queued);
}

void play_block(size_t bytes, std::chrono::steady_clock::time_point now) {
    if (!g_play || pa_stream_get_state(g_play) != PA_STREAM_READY) return;
    pa_usec_t queued = 0;
    const bool known = play_queue(g_play, &queued);
    // Whatever a stall's catch-up left queued would keep the sound late for good; from an empty
    // queue the playback waits for its pre-buffer and plays as early as it did before.
    if (stall_watch::take_refill(g_watch, now)) {
        flush_queue(g_play, known ? queued : 0);
        queued = 0;
    }
    if (!known || queued <= kMaxPlayLatency) {
        pa_stream_write(g_play, g_scratch.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE);
    } else {
        // A stalled output must not build up delay: throw the block away.
        g_dropped.fetch_add(bytes);
        g_drop_events.fetch_add(1);
    }
    ask_timing(bytes);
}

void process_block(const void* data, size_t frames, std::chrono::steady_clock::time_point now) {
    size_t floats = frames * kChannels;
    if (g_scratch.size() < floats) g_scratch.resize(floats);
    const float* in = static_cast<const float*>(data);
    for (size_t i = 0; i < floats; ++i) g_scratch[i] = in[i];
    int version = core::g_params_version.load();
    if (version != core::g_applied_version.load()) {
        std::lock_guard<std::mutex> lock(core::g_params_mtx);
        core::g_rack.set_params(core::g_params);
        core::g_applied_version.store(version);
    }
    core::g_rack.process(g_scratch.data(), static_cast<int>(frames));
    tap_ring::push(g_scratch.data(), static_cast<int>(frames));
    play_block(frames * kFrameBytes, now);
}

void on_read(pa_stream* s, size_t, void*) {
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        if (data && s == g_rec) {
            size_t frames = bytes / kFrameBytes;
            if (g_rec_routed) {
                const auto now = std::chrono::steady_clock::now();
                stall_watch::on_block(g_watch, now);
                process_block(data, frames, now);
            } else {
                tap_ring::push(static_cast<const float*>(data), static_cast<int>(frames));
            }
        }
        pa_stream_drop(s);
    }
}

void drop_stream(pa_stream*& s) {
    if (!s) return;
    pa_stream_set_state_callback(s, nullptr, nullptr);
    pa_stream_set_read_callback(s, nullptr, nullptr);
    pa_stream_set_underflow_callback(s, nullptr, nullptr);
    pa_stream_set_latency_update_callback(s, nullptr, nullptr);
    pa_stream_disconnect(s);
    pa_stream_unref(s);
    s = nullptr;
}

bool wait_stream_ready(pa_stream* s) {
    server::wait_while([s] { return pa_stream_get_state(s) == PA_STREAM_CREATING; }, 3000);
    if (pa_stream_get_state(s) == PA_STREAM_READY) return true;
    core::mark_dirty();
    return false;
}

pa_proplist* stream_props(const char* media) {
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, core::kAppName);
    pa_proplist_sets(pl, PA_PROP_APPLICATION_ID, core::kAppId);
    pa_proplist_sets(pl, PA_PROP_APPLICATION_ICON_NAME, "orvalune");
    pa_proplist_sets(pl, PA_PROP_MEDIA_NAME, media);
    return pl;
}

// The stream's name is its "media.name" on the wire, so the media name given here is what the
// server shows for it.
pa_stream* new_stream(const char* media) {
    pa_context* c = core::g_ctx.load();
    if (!c) return nullptr;
    pa_channel_map map;
    pa_channel_map_init_stereo(&map);
    pa_proplist* pl = stream_props(media);
    pa_stream* s = pa_stream_new_with_proplist(c, nullptr, &kSpec, &map, pl);
    pa_proplist_free(pl);
    return s;
}

void open_play(const std::string& target) {
    drop_stream(g_play);
    g_play = new_stream("Effects");
    bool ok = false;
    if (g_play) {
        pa_stream_set_state_callback(g_play, on_stream_state, nullptr);
        pa_stream_set_underflow_callback(g_play, on_underflow, nullptr);
        pa_stream_set_latency_update_callback(g_play, on_play_timing, nullptr);
        g_since_timing = 0;
        g_timing_pending = false;
        g_excess_reports = 0;
        g_flushed = false;
        g_watch.refill_due = false;  // a new stream fills its pre-buffer anyway
        pa_buffer_attr attr = play_attr();
        pa_cvolume vol;
        pa_cvolume_set(&vol, 2, PA_VOLUME_NORM);
        ok = pa_stream_connect_playback(g_play, target.c_str(), &attr, kPlayFlags, &vol, nullptr) >=
                 0 &&
             wait_stream_ready(g_play);
    }
    if (ok) {
        g_play_sink = target;
        return;
    }
    logger::warn("Wiedergabe auf " + target + " nicht moeglich: " + server::error_text());
    drop_stream(g_play);
    g_play_sink.clear();
}

void open_record(const std::string& source, bool routed) {
    drop_stream(g_rec);
    g_rec = new_stream(routed ? "Effects" : "Spectrum");
    bool ok = false;
    if (g_rec) {
        pa_stream_set_state_callback(g_rec, on_stream_state, nullptr);
        pa_stream_set_read_callback(g_rec, on_read, nullptr);
        g_rec_routed = routed;
        stall_watch::reset(g_watch);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = g_graph ? static_cast<uint32_t>(kGraphFragmentFrames * kFrameBytes)
                                : ms_bytes(kFragmentMs);
        ok = pa_stream_connect_record(g_rec, source.c_str(), &attr,
                                      routed ? kRecordFlags : kScopeFlags) >= 0 &&
             wait_stream_ready(g_rec);
    }
    if (ok) {
        g_rec_source = source;
        return;
    }
    logger::warn("Aufnahme von " + source + " nicht moeglich: " + server::error_text());
    drop_stream(g_rec);
    g_rec_source.clear();
}

void open_routed_record(const std::string& source) {
    // No stream is recording at this moment, so the rack is not processing.
    core::g_rack.set_format(static_cast<float>(core::kRate));
    open_record(source, true);
}

}  // namespace

void keep_play(const Snapshot& snap, const std::string& target) {
    const SinkEntry* sink = find_sink(snap, target);
    if (g_play_sink == target && alive(g_play) && sink &&
        pa_stream_get_device_index(g_play) == sink->index)
        return;
    if (g_play_sink == target && alive(g_play))
        logger::warn("Wiedergabe hing an einem verschwundenen Geraet - neu verbunden");
    open_play(target);
}

void keep_routed_record(const Snapshot& snap) {
    const std::string source = std::string(kSinkName) + ".monitor";
    if (g_rec_source != source || !g_rec) {
        open_routed_record(source);
        return;
    }
    const SinkEntry* own = find_sink(snap, kSinkName);
    if (alive(g_rec) && own && own->monitor_source != core::kNone &&
        pa_stream_get_device_index(g_rec) == own->monitor_source && g_rec_routed)
        return;
    if (alive(g_rec)) logger::warn("Aufnahme hing an einer verschwundenen Quelle - neu verbunden");
    open_routed_record(source);
}

void keep_scope_record(const Snapshot& snap, const std::string& device) {
    const std::string source = device + ".monitor";
    const SinkEntry* dev = find_sink(snap, device);
    if (g_rec_source == source && dev && alive(g_rec) && !g_rec_routed &&
        pa_stream_get_device_index(g_rec) == dev->monitor_source)
        return;
    open_record(source, false);
}

void drop_play() {
    drop_stream(g_play);
    g_play_sink.clear();
}

void drop_record() {
    drop_stream(g_rec);
    g_rec_source.clear();
}

bool record_is_routed() {
    return g_rec && g_rec_routed;
}

bool both_alive() {
    return alive(g_play) && alive(g_rec);
}

void report_stats() {
    auto now = std::chrono::steady_clock::now();
    if (!g_report_started) {
        g_report_started = true;
        g_report_at = now;
        return;
    }
    if (now - g_report_at <= std::chrono::nanoseconds(59999999999LL)) return;
    g_report_at = now;
    uint64_t drops = g_drop_events.load();
    uint64_t under = g_underflows.load();
    if (drops != g_report_drops || under != g_report_underflows) {
        logger::info("Tonweg letzte Minute: " + std::to_string(drops - g_report_drops) +
                     "x verworfen, " + std::to_string(under - g_report_underflows) +
                     "x Puffer leer");
    }
    g_report_drops = drops;
    g_report_underflows = under;
}

void final_stats() {
    uint64_t dropped = g_dropped.load();
    uint64_t under = g_underflows.load();
    if (dropped == 0 && under == 0) return;
    logger::info("Tonweg gesamt: verworfen " + std::to_string(dropped) + " Byte in " +
                 std::to_string(g_drop_events.load()) + " Stuecken, Puffer leergelaufen " +
                 std::to_string(under) + "x");
}

Counters counters() {
    return {g_underflows.load(), g_drop_events.load(),   g_dropped.load(),
            g_flushes.load(),    g_last_flush_ms.load(), g_prebuf_seen.load()};
}

void set_graph_server(bool graph) {
    g_graph = graph;
}

void prepare() {
    if (g_scratch.size() < kScratchReserve) g_scratch.resize(kScratchReserve);
}

}  // namespace audio::streams
