// Measures how long a click takes from an application's playback stream to a sink's monitor.
// Play and capture times are put on one clock with the server's own stream timing, so the
// result includes every buffer on the way. Run once on the direct path and once through the
// engine; the difference is what the engine adds.
//
//   engine-latency-meter [--sink NAME] [--monitor SOURCE] [--clicks N] [--warmup N]
//                        [--series] [--since-ns T]
// Prints "latency_ms median=M min=A max=B clicks=K".
//
// With --series every click counts, however late: the heard clicks are matched to the played
// ones in order. Each click is a short tone in one of eight pitches, in turn, so a heard click is
// the next played one of its pitch: up to seven clicks lost in a row (a sink waking up, a stale
// queue thrown away) shift none of the later ones. One line per click comes first,
// "click at_ms=P latency_ms=L", P being its play time in ms after T (CLOCK_REALTIME ns, for example
// `date +%s%N` when a stall ended), or after the start.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "meter_kit.h"

namespace {

using namespace meter;

pa_threaded_mainloop* g_ml = nullptr;
pa_context* g_ctx = nullptr;
pa_stream* g_play = nullptr;
pa_stream* g_rec = nullptr;

int64_t g_written = 0;           // frames written so far
std::vector<int64_t> g_clicks;   // frame index of each click
std::vector<double> g_play_at;   // wall-clock play time of each click (µs)
std::vector<double> g_heard_at;  // wall-clock capture time of each heard click (µs)
std::vector<int> g_heard_code;   // and its pitch
int64_t g_next_click = kRate / 2;
int64_t g_captured = 0;
int64_t g_quiet_until = 0;
// The click being heard: its capture time and the pitch filters over its first kListen frames.
double g_onset_at = 0;
int g_listen_left = 0;
PitchFilter g_tone;
unsigned g_rand = 12345;

// Where a playback stream is in its timeline now, in µs of stream time.
bool stream_time(pa_stream* s, double* out) {
    pa_usec_t t = 0;
    if (pa_stream_get_time(s, &t) < 0) return false;
    *out = static_cast<double>(t);
    return true;
}

int code_of(size_t click) {
    return static_cast<int>(click % kCodes);
}

void on_write(pa_stream* s, size_t bytes, void*) {
    size_t frames = bytes / 8;
    std::vector<float> buf(frames * 2, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        int64_t n = g_written + static_cast<int64_t>(i);
        if (n == g_next_click) {
            g_clicks.push_back(n);
            g_next_click += gap(g_rand);
        }
        if (!g_clicks.empty() && n - g_clicks.back() < kBurst) {
            float v = click_sample(n - g_clicks.back(), code_of(g_clicks.size() - 1));
            buf[2 * i] = v;
            buf[2 * i + 1] = v;
        }
    }
    pa_stream_write(s, buf.data(), frames * 8, nullptr, 0, PA_SEEK_RELATIVE);
    g_written += static_cast<int64_t>(frames);
}

// One more sample of the click being heard; once the window is full, the click counts if one
// pitch stands out.
void listen(float x) {
    g_tone.add(x);
    if (--g_listen_left > 0) return;
    const int best = g_tone.loudest();
    if (best < 0) return;
    g_heard_at.push_back(g_onset_at);
    g_heard_code.push_back(best);
}

void on_read(pa_stream* s, size_t, void*) {
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        size_t frames = bytes / 8;
        double rec_t = 0;
        double wall = now_us();
        bool timed = stream_time(s, &rec_t);
        const float* f = static_cast<const float*>(data);
        for (size_t i = 0; i < frames; ++i) {
            int64_t m = g_captured + static_cast<int64_t>(i);
            // A hole is silence.
            float x = f ? f[2 * i] : 0.0f;
            if (g_listen_left > 0) {
                listen(x);
                continue;
            }
            if (!f || !timed || m < g_quiet_until || std::fabs(x) < kThreshold) continue;
            // The record stream's time is the capture position of its newest sample.
            g_onset_at = wall + (static_cast<double>(m) * 1e6 / kRate - rec_t);
            g_quiet_until = m + kRate / 5;
            g_listen_left = kListen;
            g_tone.reset();
            listen(x);
        }
        g_captured += static_cast<int64_t>(frames);
        pa_stream_drop(s);
    }
}

void on_timing(pa_stream* s, int, void*) {
    // Once the playback timing is known, every click already written gets its play time.
    double t = 0;
    if (!stream_time(s, &t)) return;
    double wall = now_us();
    while (g_play_at.size() < g_clicks.size()) {
        int64_t n = g_clicks[g_play_at.size()];
        g_play_at.push_back(wall + (static_cast<double>(n) * 1e6 / kRate - t));
    }
}

// Which played click each heard one is (-1: none): the next one in order with its pitch. One
// heard before it was played is no click of ours, and moves nothing on.
std::vector<int64_t> match_in_order() {
    std::vector<int64_t> played(g_heard_at.size(), -1);
    size_t next = 0;
    for (size_t h = 0; h < g_heard_at.size(); ++h) {
        size_t j = next;
        while (j < g_play_at.size() && code_of(j) != g_heard_code[h]) ++j;
        if (j >= g_play_at.size()) break;
        if (g_heard_at[h] - g_play_at[j] < -5000) continue;
        played[h] = static_cast<int64_t>(j);
        next = j + 1;
    }
    return played;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sink = arg(argc, argv, "--sink", "");
    const std::string monitor = arg(argc, argv, "--monitor", "speakers.monitor");
    const int clicks = std::stoi(arg(argc, argv, "--clicks", "20"));
    // The first clicks only wake an idle sink; the rest are measured.
    const int warmup = std::stoi(arg(argc, argv, "--warmup", "3"));
    bool series = false;
    for (int i = 1; i < argc; ++i) series = series || std::strcmp(argv[i], "--series") == 0;
    // Where T lies on the steady clock of the play times.
    const double origin = origin_us(arg(argc, argv, "--since-ns", ""));

    g_ml = pa_threaded_mainloop_new();
    g_ctx = connect(g_ml, "latency meter");
    if (!g_ctx) {
        std::fprintf(stderr, "latency meter: no sound server\n");
        return 1;
    }

    // On PipeWire the meter asks for what an ordinary player asks for, so that it measures the
    // engine in the graph cycle a user's applications give it instead of pushing that cycle down
    // to a few milliseconds that a busy machine cannot keep. The stream timing keeps the
    // measurement exact either way.
    const bool graph = on_graph_server(g_ml, g_ctx);
    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr rec_attr;
    std::memset(&rec_attr, 0xff, sizeof rec_attr);
    rec_attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 40000 : 5000, &ss));
    g_rec = pa_stream_new(g_ctx, "latency capture", &ss, nullptr);
    pa_stream_set_state_callback(g_rec, on_stream_state, g_ml);
    pa_stream_set_read_callback(g_rec, on_read, nullptr);
    pa_stream_connect_record(
        g_rec, monitor.c_str(), &rec_attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE));
    if (!wait_ready(g_ml, g_rec)) {
        std::fprintf(stderr, "latency meter: cannot record %s\n", monitor.c_str());
        return 1;
    }

    const pa_buffer_attr play_attr = player_attr(graph);
    g_play = pa_stream_new(g_ctx, "latency clicks", &ss, nullptr);
    pa_stream_set_state_callback(g_play, on_stream_state, g_ml);
    pa_stream_set_write_callback(g_play, on_write, nullptr);
    pa_stream_set_latency_update_callback(
        g_play, [](pa_stream* s, void*) { on_timing(s, 0, nullptr); }, nullptr);
    pa_stream_connect_playback(
        g_play, sink.empty() ? nullptr : sink.c_str(), &play_attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE),
        nullptr, nullptr);
    if (!wait_ready(g_ml, g_play)) {
        std::fprintf(stderr, "latency meter: cannot play\n");
        return 1;
    }

    for (int i = 0; i < 600 && static_cast<int>(g_heard_at.size()) < clicks + warmup; ++i) {
        pa_threaded_mainloop_unlock(g_ml);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pa_threaded_mainloop_lock(g_ml);
        on_timing(g_play, 0, nullptr);
    }

    // Each heard click belongs to the newest click played before it.
    const std::vector<int64_t> order = series ? match_in_order() : std::vector<int64_t>();
    std::vector<double> delays;
    for (size_t h = static_cast<size_t>(warmup); h < g_heard_at.size(); ++h) {
        if (series) {
            if (order[h] < 0) continue;
            double played = g_play_at[static_cast<size_t>(order[h])];
            double d = g_heard_at[h] - played;
            std::printf("click at_ms=%.0f latency_ms=%.1f\n", (played - origin) / 1000.0,
                        d / 1000.0);
            delays.push_back(d / 1000.0);
            continue;
        }
        // Each heard click belongs to the newest click played before it.
        double best = -1;
        for (double p : g_play_at)
            if (p <= g_heard_at[h] + 2000) best = g_heard_at[h] - p;
        if (best >= -2000 && best < 300000) delays.push_back(best / 1000.0);
    }
    pa_stream_disconnect(g_play);
    pa_stream_disconnect(g_rec);
    pa_context_disconnect(g_ctx);
    pa_threaded_mainloop_unlock(g_ml);
    pa_threaded_mainloop_stop(g_ml);

    return report(delays);
}
