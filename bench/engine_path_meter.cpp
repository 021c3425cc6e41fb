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
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr float kThreshold = 0.2f;
// A click: a Hann-windowed tone of 5 ms in one of eight pitches, in turn, so that a click heard
// on the device is matched with the same click on the sink, however many were lost between.
constexpr int kCodes = 8;
constexpr double kCodeHz[kCodes] = {1000, 1500, 2100, 2600, 3200, 3700, 4300, 4800};
constexpr int64_t kBurst = kRate / 200;
constexpr int kListen = 180;
constexpr double kDominance = 4.0;
// A click on the device is matched with the newest click of its pitch on the sink no longer ago
// than this (a pitch comes round every 2.4 s at the earliest).
constexpr double kMatchUs = 2.0e6;

double now_us() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

double code_coeff(int code) {
    return 2.0 * std::cos(2.0 * M_PI * kCodeHz[code] / kRate);
}

// One recording and the clicks heard in it.
struct Ear {
    pa_stream* stream = nullptr;
    int64_t captured = 0;
    int64_t quiet_until = 0;
    int listen_left = 0;
    int64_t onset = 0;
    double tone[kCodes][2] = {};
    // Wall-clock time of frame 0: the earliest any block could have been captured, taken over
    // every block, so that the delivery's jitter drops out.
    double origin = 1e300;
    std::vector<int64_t> heard_frame;
    std::vector<int> heard_code;

    double heard_at(size_t i) const {
        return origin + static_cast<double>(heard_frame[i]) * 1e6 / kRate;
    }

    void listen(float x) {
        for (int k = 0; k < kCodes; ++k) {
            double* z = tone[k];
            double v = x + code_coeff(k) * z[0] - z[1];
            z[1] = z[0];
            z[0] = v;
        }
        if (--listen_left > 0) return;
        double power[kCodes];
        for (int k = 0; k < kCodes; ++k)
            power[k] = tone[k][0] * tone[k][0] + tone[k][1] * tone[k][1] -
                       code_coeff(k) * tone[k][0] * tone[k][1];
        int best = 0;
        for (int k = 1; k < kCodes; ++k)
            if (power[k] > power[best]) best = k;
        for (int k = 0; k < kCodes; ++k)
            if (k != best && power[best] < kDominance * power[k]) return;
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
            for (double* z : tone) z[0] = z[1] = 0;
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

// Frames between clicks: uneven, as in the other meter.
int64_t gap() {
    g_rand = g_rand * 1103515245u + 12345u;
    return kRate * 3 / 10 + (g_rand >> 16) % (kRate / 5);
}

void on_write(pa_stream* s, size_t bytes, void*) {
    const size_t frames = bytes / 8;
    std::vector<float> buf(frames * 2, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        const int64_t n = g_written + static_cast<int64_t>(i);
        if (n == g_next_click) {
            g_last_click = n;
            ++g_clicks;
            g_next_click += gap();
        }
        if (g_clicks > 0 && n - g_last_click < kBurst) {
            const double t = static_cast<double>(n - g_last_click);
            const double env = std::sin(M_PI * t / kBurst);
            const double hz = kCodeHz[(g_clicks - 1) % kCodes];
            const float v =
                static_cast<float>(0.8 * env * env * std::sin(2.0 * M_PI * hz * t / kRate));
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

void on_state(pa_context*, void*) {
    pa_threaded_mainloop_signal(g_ml, 0);
}
void on_stream_state(pa_stream*, void*) {
    pa_threaded_mainloop_signal(g_ml, 0);
}

bool wait_ready(pa_stream* s) {
    for (int i = 0; i < 300; ++i) {
        pa_stream_state_t st = pa_stream_get_state(s);
        if (st == PA_STREAM_READY) return true;
        if (st != PA_STREAM_CREATING) return false;
        pa_threaded_mainloop_unlock(g_ml);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pa_threaded_mainloop_lock(g_ml);
    }
    return false;
}

bool on_graph_server() {
    bool graph = false;
    pa_operation* op = pa_context_get_server_info(
        g_ctx,
        [](pa_context*, const pa_server_info* i, void* out) {
            if (i && i->server_name && std::strstr(i->server_name, "PipeWire"))
                *static_cast<bool*>(out) = true;
            pa_threaded_mainloop_signal(g_ml, 0);
        },
        &graph);
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(g_ml);
    pa_operation_unref(op);
    return graph;
}

// Both recordings ask for the same: on PipeWire one graph cycle, like the engine's own, so that
// the meter does not shorten the cycle it measures.
bool record(Ear& ear, const std::string& source, bool graph) {
    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.fragsize = graph ? 1024 * 8 : static_cast<uint32_t>(pa_usec_to_bytes(5000, &ss));
    ear.stream = pa_stream_new(g_ctx, "path capture", &ss, nullptr);
    pa_stream_set_state_callback(ear.stream, on_stream_state, nullptr);
    pa_stream_set_read_callback(ear.stream, on_read, &ear);
    pa_stream_connect_record(
        ear.stream, source.c_str(), &attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE));
    if (wait_ready(ear.stream)) return true;
    std::fprintf(stderr, "path meter: cannot record %s\n", source.c_str());
    return false;
}

std::string arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sink = arg(argc, argv, "--sink", "orvalune");
    const std::string from = arg(argc, argv, "--from", "orvalune.monitor");
    const std::string to = arg(argc, argv, "--to", "speakers.monitor");
    const int clicks = std::stoi(arg(argc, argv, "--clicks", "20"));
    const int warmup = std::stoi(arg(argc, argv, "--warmup", "3"));
    const std::string since = arg(argc, argv, "--since-ns", "");
    double origin_us = now_us();
    if (!since.empty()) {
        struct timespec rt;
        clock_gettime(CLOCK_REALTIME, &rt);
        double rt_us = static_cast<double>(rt.tv_sec) * 1e6 + static_cast<double>(rt.tv_nsec) / 1e3;
        origin_us -= rt_us - std::stod(since) / 1e3;
    }

    g_ml = pa_threaded_mainloop_new();
    pa_threaded_mainloop_start(g_ml);
    pa_threaded_mainloop_lock(g_ml);
    g_ctx = pa_context_new(pa_threaded_mainloop_get_api(g_ml), "path meter");
    pa_context_set_state_callback(g_ctx, on_state, nullptr);
    pa_context_connect(g_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(g_ctx) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(g_ctx))) {
            std::fprintf(stderr, "path meter: no sound server\n");
            return 1;
        }
        pa_threaded_mainloop_wait(g_ml);
    }
    const bool graph = on_graph_server();
    if (!record(g_from, from, graph) || !record(g_to, to, graph)) return 1;

    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr play_attr;
    std::memset(&play_attr, 0xff, sizeof play_attr);
    play_attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 60000 : 20000, &ss));
    play_attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 15000 : 5000, &ss));
    g_play = pa_stream_new(g_ctx, "path clicks", &ss, nullptr);
    pa_stream_set_state_callback(g_play, on_stream_state, nullptr);
    pa_stream_set_write_callback(g_play, on_write, nullptr);
    pa_stream_connect_playback(
        g_play, sink.c_str(), &play_attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE), nullptr,
        nullptr);
    if (!wait_ready(g_play)) {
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
        std::printf("click at_ms=%.0f latency_ms=%.1f\n", (in_at - origin_us) / 1000.0, d);
        delays.push_back(d);
    }
    pa_stream_disconnect(g_play);
    pa_stream_disconnect(g_from.stream);
    pa_stream_disconnect(g_to.stream);
    pa_context_disconnect(g_ctx);
    pa_threaded_mainloop_unlock(g_ml);
    pa_threaded_mainloop_stop(g_ml);

    if (delays.empty()) {
        std::printf("latency_ms none\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("latency_ms median=%.1f min=%.1f max=%.1f clicks=%zu\n", delays[delays.size() / 2],
                delays.front(), delays.back(), delays.size());
    return 0;
}
