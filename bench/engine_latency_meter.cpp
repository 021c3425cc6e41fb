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
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr float kThreshold = 0.2f;
// A click: a Hann-windowed tone of 5 ms, its pitch by its number. The pitches lie well apart for
// the listening window and are no low harmonics of each other.
constexpr int kCodes = 8;
constexpr double kCodeHz[kCodes] = {1000, 1500, 2100, 2600, 3200, 3700, 4300, 4800};
constexpr int64_t kBurst = kRate / 200;
// Heard from where it crosses the threshold (a sixth of the way in at the latest) to well before
// its end.
constexpr int kListen = 180;
// The pitch heard must be this much stronger than any other, or it was no click.
constexpr double kDominance = 4.0;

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
double g_tone[kCodes][2];
unsigned g_rand = 12345;

double now_us() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// Frames between clicks: uneven, so no click can be matched with the wrong echo.
int64_t gap() {
    g_rand = g_rand * 1103515245u + 12345u;
    return kRate * 3 / 10 + (g_rand >> 16) % (kRate / 5);
}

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

double code_coeff(int code) {
    return 2.0 * std::cos(2.0 * M_PI * kCodeHz[code] / kRate);
}

void on_write(pa_stream* s, size_t bytes, void*) {
    size_t frames = bytes / 8;
    std::vector<float> buf(frames * 2, 0.0f);
    for (size_t i = 0; i < frames; ++i) {
        int64_t n = g_written + static_cast<int64_t>(i);
        if (n == g_next_click) {
            g_clicks.push_back(n);
            g_next_click += gap();
        }
        if (!g_clicks.empty() && n - g_clicks.back() < kBurst) {
            double t = static_cast<double>(n - g_clicks.back());
            double env = std::sin(M_PI * t / kBurst);
            double hz = kCodeHz[code_of(g_clicks.size() - 1)];
            float v = static_cast<float>(0.8 * env * env * std::sin(2.0 * M_PI * hz * t / kRate));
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
    for (int k = 0; k < kCodes; ++k) {
        double* z = g_tone[k];
        double v = x + code_coeff(k) * z[0] - z[1];
        z[1] = z[0];
        z[0] = v;
    }
    if (--g_listen_left > 0) return;
    double power[kCodes];
    for (int k = 0; k < kCodes; ++k) {
        const double* z = g_tone[k];
        power[k] = z[0] * z[0] + z[1] * z[1] - code_coeff(k) * z[0] * z[1];
    }
    int best = 0;
    for (int k = 1; k < kCodes; ++k)
        if (power[k] > power[best]) best = k;
    for (int k = 0; k < kCodes; ++k)
        if (k != best && power[best] < kDominance * power[k]) return;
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
            for (double* z : g_tone) z[0] = z[1] = 0;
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

// Whether the server is PipeWire's PulseAudio service, where the smallest latency a stream asks
// for sets the cycle of its device's whole graph.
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

std::string arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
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
    const std::string since = arg(argc, argv, "--since-ns", "");
    // Where T lies on the steady clock of the play times.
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
    g_ctx = pa_context_new(pa_threaded_mainloop_get_api(g_ml), "latency meter");
    pa_context_set_state_callback(g_ctx, on_state, nullptr);
    pa_context_connect(g_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(g_ctx) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(g_ctx))) {
            std::fprintf(stderr, "latency meter: no sound server\n");
            return 1;
        }
        pa_threaded_mainloop_wait(g_ml);
    }

    // On PipeWire the meter asks for what an ordinary player asks for, so that it measures the
    // engine in the graph cycle a user's applications give it instead of pushing that cycle down
    // to a few milliseconds that a busy machine cannot keep. The stream timing keeps the
    // measurement exact either way.
    const bool graph = on_graph_server();
    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr rec_attr;
    std::memset(&rec_attr, 0xff, sizeof rec_attr);
    rec_attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 40000 : 5000, &ss));
    g_rec = pa_stream_new(g_ctx, "latency capture", &ss, nullptr);
    pa_stream_set_state_callback(g_rec, on_stream_state, nullptr);
    pa_stream_set_read_callback(g_rec, on_read, nullptr);
    pa_stream_connect_record(
        g_rec, monitor.c_str(), &rec_attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE));
    if (!wait_ready(g_rec)) {
        std::fprintf(stderr, "latency meter: cannot record %s\n", monitor.c_str());
        return 1;
    }

    pa_buffer_attr play_attr;
    std::memset(&play_attr, 0xff, sizeof play_attr);
    play_attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 60000 : 20000, &ss));
    play_attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 15000 : 5000, &ss));
    g_play = pa_stream_new(g_ctx, "latency clicks", &ss, nullptr);
    pa_stream_set_state_callback(g_play, on_stream_state, nullptr);
    pa_stream_set_write_callback(g_play, on_write, nullptr);
    pa_stream_set_latency_update_callback(
        g_play, [](pa_stream* s, void*) { on_timing(s, 0, nullptr); }, nullptr);
    pa_stream_connect_playback(
        g_play, sink.empty() ? nullptr : sink.c_str(), &play_attr,
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                       PA_STREAM_AUTO_TIMING_UPDATE),
        nullptr, nullptr);
    if (!wait_ready(g_play)) {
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
            std::printf("click at_ms=%.0f latency_ms=%.1f\n", (played - origin_us) / 1000.0,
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

    if (delays.empty()) {
        std::printf("latency_ms none\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("latency_ms median=%.1f min=%.1f max=%.1f clicks=%zu\n", delays[delays.size() / 2],
                delays.front(), delays.back(), delays.size());
    return 0;
}
