// What the two click meters of the latency benchmark share: the click train, the pitch filter
// that tells one click from another, and the plumbing of a libpulse client on its own thread.
#pragma once

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace meter {

inline constexpr int kRate = 48000;
inline constexpr float kThreshold = 0.2f;
// A click: a Hann-windowed tone of 5 ms, its pitch by its number. The pitches lie well apart for
// the listening window and are no low harmonics of each other.
inline constexpr int kCodes = 8;
inline constexpr double kCodeHz[kCodes] = {1000, 1500, 2100, 2600, 3200, 3700, 4300, 4800};
inline constexpr int64_t kBurst = kRate / 200;
// Heard from where it crosses the threshold (a sixth of the way in at the latest) to well before
// its end.
inline constexpr int kListen = 180;
// The pitch heard must be this much stronger than any other, or it was no click.
inline constexpr double kDominance = 4.0;

inline double now_us() {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

// Frames between clicks: uneven, so no click can be matched with the wrong echo.
inline int64_t gap(unsigned& rand) {
    rand = rand * 1103515245u + 12345u;
    return kRate * 3 / 10 + (rand >> 16) % (kRate / 5);
}

// Sample t of a click of the given pitch.
inline float click_sample(int64_t t, int code) {
    const double x = static_cast<double>(t);
    const double env = std::sin(M_PI * x / kBurst);
    return static_cast<float>(0.8 * env * env * std::sin(2.0 * M_PI * kCodeHz[code] * x / kRate));
}

inline double code_coeff(int code) {
    return 2.0 * std::cos(2.0 * M_PI * kCodeHz[code] / kRate);
}

// One Goertzel filter per pitch over the first kListen frames of a click.
struct PitchFilter {
    double z[kCodes][2] = {};

    void reset() {
        for (double* v : z) v[0] = v[1] = 0;
    }
    void add(float x) {
        for (int k = 0; k < kCodes; ++k) {
            double v = x + code_coeff(k) * z[k][0] - z[k][1];
            z[k][1] = z[k][0];
            z[k][0] = v;
        }
    }
    // The pitch heard, or -1 when none stands out.
    int loudest() const {
        double power[kCodes];
        for (int k = 0; k < kCodes; ++k)
            power[k] = z[k][0] * z[k][0] + z[k][1] * z[k][1] - code_coeff(k) * z[k][0] * z[k][1];
        int best = 0;
        for (int k = 1; k < kCodes; ++k)
            if (power[k] > power[best]) best = k;
        for (int k = 0; k < kCodes; ++k)
            if (k != best && power[best] < kDominance * power[k]) return -1;
        return best;
    }
};

// For libpulse callbacks whose userdata is the main loop.
inline void signal_loop(pa_threaded_mainloop* ml) {
    pa_threaded_mainloop_signal(ml, 0);
}
inline void on_context_state(pa_context*, void* ml) {
    signal_loop(static_cast<pa_threaded_mainloop*>(ml));
}
inline void on_stream_state(pa_stream*, void* ml) {
    signal_loop(static_cast<pa_threaded_mainloop*>(ml));
}

// A connected context on a started main loop, its lock held; null when there is no server.
inline pa_context* connect(pa_threaded_mainloop* ml, const char* name) {
    pa_threaded_mainloop_start(ml);
    pa_threaded_mainloop_lock(ml);
    pa_context* c = pa_context_new(pa_threaded_mainloop_get_api(ml), name);
    pa_context_set_state_callback(c, on_context_state, ml);
    pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    while (pa_context_get_state(c) != PA_CONTEXT_READY) {
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c))) return nullptr;
        pa_threaded_mainloop_wait(ml);
    }
    return c;
}

// Waits, main-loop lock held, until the stream is ready; false when it failed or took 3 s.
inline bool wait_ready(pa_threaded_mainloop* ml, pa_stream* s) {
    for (int i = 0; i < 300; ++i) {
        pa_stream_state_t st = pa_stream_get_state(s);
        if (st == PA_STREAM_READY) return true;
        if (st != PA_STREAM_CREATING) return false;
        pa_threaded_mainloop_unlock(ml);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pa_threaded_mainloop_lock(ml);
    }
    return false;
}

// Whether the server is PipeWire's PulseAudio service, where the smallest latency a stream asks
// for sets the cycle of its device's whole graph.
inline bool on_graph_server(pa_threaded_mainloop* ml, pa_context* c) {
    struct Ask {
        pa_threaded_mainloop* ml;
        bool graph = false;
    } ask{ml};
    pa_operation* op = pa_context_get_server_info(
        c,
        [](pa_context*, const pa_server_info* i, void* out) {
            Ask* a = static_cast<Ask*>(out);
            if (i && i->server_name && std::strstr(i->server_name, "PipeWire")) a->graph = true;
            signal_loop(a->ml);
        },
        &ask);
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(ml);
    pa_operation_unref(op);
    return ask.graph;
}

// The clicks' playback asks for what an ordinary player asks for: on PipeWire a shorter latency
// would push the cycle of the device's whole graph down.
inline pa_buffer_attr player_attr(bool graph) {
    const pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_buffer_attr attr;
    std::memset(&attr, 0xff, sizeof attr);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 60000 : 20000, &ss));
    attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(graph ? 15000 : 5000, &ss));
    return attr;
}

inline std::string arg(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

// Where T (CLOCK_REALTIME ns, as text; empty: now) lies on the steady clock of now_us().
inline double origin_us(const std::string& since) {
    double origin = now_us();
    if (since.empty()) return origin;
    struct timespec rt;
    clock_gettime(CLOCK_REALTIME, &rt);
    const double rt_us =
        static_cast<double>(rt.tv_sec) * 1e6 + static_cast<double>(rt.tv_nsec) / 1e3;
    return origin - (rt_us - std::stod(since) / 1e3);
}

// The summary line of the delays in ms; the exit code: 1 when there were none.
inline int report(std::vector<double> delays) {
    if (delays.empty()) {
        std::printf("latency_ms none\n");
        return 1;
    }
    std::sort(delays.begin(), delays.end());
    std::printf("latency_ms median=%.1f min=%.1f max=%.1f clicks=%zu\n", delays[delays.size() / 2],
                delays.front(), delays.back(), delays.size());
    return 0;
}

}  // namespace meter
