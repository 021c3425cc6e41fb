// Measures the engine's own path: clicks played into its sink are heard on that sink's monitor
// and, processed, on the device's monitor; the time between the two is what the engine adds.
// Both recordings are alike and run in one process, so their capture times come from the same
// wall clock and no stream timing of the server is needed. PipeWire's pulse service reports
// that timing too loosely for a meter that puts a playback and a recording on one clock.
//
//   engine-path-meter [--sink NAME] [--from SOURCE] [--to SOURCE] [--clicks N] [--warmup N]
//                     [--since-ns T]
// Defaults: orvalune, orvalune.monitor, speakers.monitor, 20 clicks after 3.
// Prints one line per click, "click at_ms=P latency_ms=L" (P: when the click was heard on the
// sink's monitor, in ms after T, CLOCK_REALTIME ns, or after the start), then
// "latency_ms median=M min=A max=B clicks=K".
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

// A click on the device is matched with the newest click of its pitch on the sink no longer ago
// than this (a pitch comes round every 2.4 s at the earliest).
constexpr double kMatchUs = 2.0e6;

// One recording and the clicks heard in it.
struct Ear {
    pa_stream* stream = nullptr;
    int64_t captured = 0;
    int64_t quiet_until = 0;
    int listen_left = 0;
    int64_t onset = 0;
    PitchFilter tone;
    // Wall-clock time of frame 0: the earliest any block could have been captured, taken over
    // every block, so that the delivery's jitter drops out.
    double origin = 1e300;
    std::vector<int64_t> heard_frame;
    std::vector<int> heard_code;

    double heard_at(size_t i) const {
        return origin + static_cast<double>(heard_frame[i]) * 1e6 / kRate;
    }

    void listen(float x) {
        tone.add(x);
        if (--listen_left > 0) return;
        const int best = tone.loudest();
        if (best < 0) return;
        heard_frame.push_back(onset);
        heard_code.push_back(best);
    }

    void take(const float* f, size_t frames, double wall) {
        for (size_t i = 0; i < frames; ++i) {
            const int64_t m = captured + static_cast<int64_t>(i);
            // A hole is silence.
            const float x = f ? f[2 * i] : 0.0f;
            if (listen_left > 0) {
                listen(x);
                continue;
            }
            if (!f || m < quiet_until || std::fabs(x) < kThreshold) continue;
            onset = m;
            quiet_until = m + kRate / 5;
            listen_left = kListen;
            tone.reset();
            listen(x);
        }
        captured += static_cast<int64_t>(frames);
        origin = std::min(origin, wall - static_cast<double>(captured) * 1e6 / kRate);
    }
};

pa_threaded_mainloop* g_ml = nullptr;
pa_context* g_ctx = nullptr;
pa_stream* g_play = nullptr;
Ear g_from;
Ear g_to;

int64_t g_written = 0;
int64_t g_next_click = kRate / 2;
int64_t g_last_click = -kRate;
size_t g_clicks = 0;
unsigned g_rand = 12345;

void on_write(pa_stream* s, size_t bytes, void*) {
    const size_t frames = bytes / 8;
    std::vector<float> buf(frames * 2, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        const int64_t n = g_written + static_cast<int64_t>(i);
        if (n == g_next_click) {
            g_last_click = n;
            ++g_clicks;
            g_next_click += gap(g_rand);
        }
        if (g_clicks > 0 && n - g_last_click < kBurst) {
            const float v =
                click_sample(n - g_last_click, static_cast<int>((g_clicks - 1) % kCodes));
            buf[2 * i] = v;
            buf[2 * i + 1] = v;
        }
    }
    pa_stream_write(s, buf.data(), frames * 8, nullptr, 0, PA_SEEK_RELATIVE);
    g_written += static_cast<int64_t>(frames);
}

void on_read(pa_stream* s, size_t, void* userdata) {
    Ear* ear = static_cast<Ear*>(userdata);
    while (pa_stream_readable_size(s) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        ear->take(static_cast<const float*>(data), bytes / 8, now_us());
        pa_stream_drop(s);
    }
}

// Both recordings ask for the same: on PipeWire one graph cycle, like the engine's own, so that
// the meter does not shorten the cycle it measures.
bool record(Ear& ear, const std::string& source, bool graph) {
    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = graph ? 1024 * 8 : static_cast<uint32_t>(pa_usec_to_bytes(5000, &ss));
    ear.stream = pa_stream_new(g_ctx, "path capture", &ss, nullptr);
    pa_stream_set_state_callback(ear.stream, on_stream_state, g_ml);
    pa_stream_set_read_callback(ear.stream, on_read, &ear);
    pa_stream_connect_record(
        ear.stream, source.c_str(), &attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE));
    if (wait_ready(g_ml, ear.stream)) return true;
    std::fprintf(stderr, "path meter: cannot record %s\n", source.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sink = arg(argc, argv, "--sink", "orvalune");
    const std::string from = arg(argc, argv, "--from", "orvalune.monitor");
    const std::string to = arg(argc, argv, "--to", "speakers.monitor");
    const int clicks = std::stoi(arg(argc, argv, "--clicks", "20"));
    const int warmup = std::stoi(arg(argc, argv, "--warmup", "3"));
    const double origin = origin_us(arg(argc, argv, "--since-ns", ""));

    g_ml = pa_threaded_mainloop_new();
    g_ctx = connect(g_ml, "path meter");
    if (!g_ctx) {
        std::fprintf(stderr, "path meter: no sound server\n");
        return 1;
    }
    const bool graph = on_graph_server(g_ml, g_ctx);
    if (!record(g_from, from, graph) || !record(g_to, to, graph)) return 1;

    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    const pa_buffer_attr play_attr = player_attr(graph);
    g_play = pa_stream_new(g_ctx, "path clicks", &ss, nullptr);
    pa_stream_set_state_callback(g_play, on_stream_state, g_ml);
    pa_stream_set_write_callback(g_play, on_write, nullptr);
    pa_stream_connect_playback(
        g_play, sink.c_str(), &play_attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE), nullptr,
        nullptr);
    if (!wait_ready(g_ml, g_play)) {
        std::fprintf(stderr, "path meter: cannot play into %s\n", sink.c_str());
        return 1;
    }

    for (int i = 0; i < 600 && static_cast<int>(g_to.heard_frame.size()) < clicks + warmup; ++i) {
        pa_threaded_mainloop_unlock(g_ml);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pa_threaded_mainloop_lock(g_ml);
    }

    std::vector<double> delays;
    for (size_t h = static_cast<size_t>(warmup); h < g_to.heard_frame.size(); ++h) {
        const double out_at = g_to.heard_at(h);
        int found = -1;
        for (size_t f = 0; f < g_from.heard_frame.size(); ++f) {
            const double in_at = g_from.heard_at(f);
            if (in_at > out_at + 2000) break;
            if (g_from.heard_code[f] == g_to.heard_code[h] && out_at - in_at < kMatchUs)
                found = static_cast<int>(f);
        }
        if (found < 0) continue;
        const double in_at = g_from.heard_at(static_cast<size_t>(found));
        const double d = (out_at - in_at) / 1000.0;
        std::printf("click at_ms=%.0f latency_ms=%.1f\n", (in_at - origin) / 1000.0, d);
        delays.push_back(d);
    }
    pa_stream_disconnect(g_play);
    pa_stream_disconnect(g_from.stream);
    pa_stream_disconnect(g_to.stream);
    pa_context_disconnect(g_ctx);
    pa_threaded_mainloop_unlock(g_ml);
    pa_threaded_mainloop_stop(g_ml);

    return report(delays);
}
