// Ordinary applications on the rig's server: a tone player and a monitor recorder, each one
// libpulse client with its own threaded main loop and context.
#include "tests/audio/rig_util.h"

#include <pulse/pulseaudio.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace rig {

namespace {

struct Client {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;

    static void on_context(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Client*>(self)->loop, 0);
    }
    static void on_stream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Client*>(self)->loop, 0);
    }

    // Connects and returns with the loop locked on success.
    bool connect(const char* name) {
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
        if (!ctx) return false;
        pa_context_set_state_callback(ctx, on_context, this);
        if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        pa_threaded_mainloop_lock(loop);
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_unlock(loop);
            return false;
        }
        for (;;) {
            pa_context_state_t st = pa_context_get_state(ctx);
            if (st == PA_CONTEXT_READY) return true;
            if (!PA_CONTEXT_IS_GOOD(st)) {
                pa_threaded_mainloop_unlock(loop);
                return false;
            }
            pa_threaded_mainloop_wait(loop);
        }
    }

    // With the loop locked: waits until the request is done (its callback signals the loop).
    void wait_op(pa_operation* op) {
        if (!op) return;
        while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop);
        pa_operation_unref(op);
    }

    // With the loop locked: waits until the stream is ready or failed.
    bool wait_stream() {
        for (;;) {
            pa_stream_state_t st = pa_stream_get_state(stream);
            if (st == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(st)) return false;
            pa_threaded_mainloop_wait(loop);
        }
    }

    void close() {
        if (loop) pa_threaded_mainloop_lock(loop);
        if (stream) {
            pa_stream_set_state_callback(stream, nullptr, nullptr);
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_set_read_callback(stream, nullptr, nullptr);
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            stream = nullptr;
        }
        if (ctx) {
            pa_context_set_state_callback(ctx, nullptr, nullptr);
            pa_context_disconnect(ctx);
            pa_context_unref(ctx);
            ctx = nullptr;
        }
        if (loop) {
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }
};

struct SinkLatency {
    Client* c;
    pa_usec_t now = 0;
    pa_usec_t configured = 0;
};

void on_sink_latency(pa_context*, const pa_sink_info* i, int eol, void* self) {
    auto* l = static_cast<SinkLatency*>(self);
    if (eol == 0 && i) {
        l->now = i->latency;
        l->configured = i->configured_latency;
    }
    pa_threaded_mainloop_signal(l->c->loop, 0);
}

void on_done(pa_context*, int, void* self) {
    pa_threaded_mainloop_signal(static_cast<Client*>(self)->loop, 0);
}

// With the loop locked. An idle PulseAudio null sink sleeps through 2-second blocks and only
// takes up a new stream's small latency after the current one; a real device plays at once. A
// suspend and resume restarts it; an awake sink holds about its configured latency and stays.
void wake_sink(Client& c, uint32_t sink) {
    SinkLatency l{&c};
    c.wait_op(pa_context_get_sink_info_by_index(c.ctx, sink, on_sink_latency, &l));
    if (l.now <= l.configured + 100000) return;
    c.wait_op(pa_context_suspend_sink_by_index(c.ctx, sink, 1, on_done, &c));
    c.wait_op(pa_context_suspend_sink_by_index(c.ctx, sink, 0, on_done, &c));
}

pa_sample_spec stereo_float() {
    pa_sample_spec ss;
    ss.format = PA_SAMPLE_FLOAT32LE;
    ss.rate = kRate;
    ss.channels = 2;
    return ss;
}

}  // namespace

struct Tone::Impl {
    Client c;
    double phase = 0.0;
    double step = 0.0;
    float amplitude = 0.0f;
    std::vector<float> buf;

    static void on_write(pa_stream* s, size_t bytes, void* self) {
        auto* t = static_cast<Impl*>(self);
        size_t frames = bytes / (2 * sizeof(float));
        t->buf.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            float v = t->amplitude * static_cast<float>(std::sin(t->phase));
            t->phase += t->step;
            if (t->phase > 2.0 * M_PI) t->phase -= 2.0 * M_PI;
            t->buf[2 * i] = v;
            t->buf[2 * i + 1] = v;
        }
        pa_stream_write(s, t->buf.data(), frames * 2 * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }
};

Tone::Tone() : impl_(std::make_unique<Impl>()) {}
Tone::~Tone() {
    stop();
}

bool Tone::start(double hz, float amplitude, const std::string& sink, const std::string& app_name) {
    stop();
    impl_ = std::make_unique<Impl>();
    Impl& t = *impl_;
    t.step = 2.0 * M_PI * hz / kRate;
    t.amplitude = amplitude;
    if (!t.c.connect(app_name.c_str())) {
        t.c.close();
        return false;
    }
    pa_sample_spec ss = stereo_float();
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, app_name.c_str());
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    t.c.stream = pa_stream_new_with_proplist(t.c.ctx, "tone", &ss, nullptr, props);
    pa_proplist_free(props);
    bool ok = t.c.stream != nullptr;
    if (ok) {
        pa_stream_set_state_callback(t.c.stream, Client::on_stream, &t.c);
        pa_stream_set_write_callback(t.c.stream, Impl::on_write, &t);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        // On PipeWire a stream's requested latency sets the whole graph's cycle: a player like
        // an ordinary application's, so that the rig's own clients never push it down to a few
        // milliseconds that a starved machine cannot keep.
        const bool pulse = kind() == "pulse";
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(pulse ? 40000 : 250000, &ss));
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(10 * 1000, &ss));
        ok = pa_stream_connect_playback(t.c.stream, sink.empty() ? nullptr : sink.c_str(), &attr,
                                        PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0 &&
             t.c.wait_stream();
        if (ok && pulse) wake_sink(t.c, pa_stream_get_device_index(t.c.stream));
    }
    pa_threaded_mainloop_unlock(t.c.loop);
    if (!ok) t.c.close();
    return ok;
}

void Tone::stop() {
    if (impl_) impl_->c.close();
}

uint32_t Tone::sink_input() const {
    if (!impl_->c.stream) return kNone;
    pa_threaded_mainloop_lock(impl_->c.loop);
    uint32_t idx = pa_stream_get_index(impl_->c.stream);
    pa_threaded_mainloop_unlock(impl_->c.loop);
    return idx;
}

struct Recorder::Impl {
    Client c;
    mutable std::mutex mtx;
    std::vector<float> data;

    static void on_read(pa_stream* s, size_t, void* self) {
        auto* r = static_cast<Impl*>(self);
        const void* p = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &p, &bytes) < 0) return;
            if (bytes == 0) break;
            {
                std::lock_guard<std::mutex> lock(r->mtx);
                size_t n = bytes / sizeof(float);
                if (p) {
                    const float* f = static_cast<const float*>(p);
                    r->data.insert(r->data.end(), f, f + n);
                } else {
                    r->data.insert(r->data.end(), n, 0.0f);  // a hole in the stream
                }
            }
            pa_stream_drop(s);
        }
    }
};

Recorder::Recorder() : impl_(std::make_unique<Impl>()) {}
Recorder::~Recorder() {
    stop();
}

bool Recorder::start(const std::string& source) {
    stop();
    impl_ = std::make_unique<Impl>();
    Impl& r = *impl_;
    if (!r.c.connect("rig recorder")) {
        r.c.close();
        return false;
    }
    pa_sample_spec ss = stereo_float();
    r.c.stream = pa_stream_new(r.c.ctx, "monitor", &ss, nullptr);
    bool ok = r.c.stream != nullptr;
    if (ok) {
        pa_stream_set_state_callback(r.c.stream, Client::on_stream, &r.c);
        pa_stream_set_read_callback(r.c.stream, Impl::on_read, &r);
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);
        // The small fragment is for PulseAudio's idle null sink (below); on PipeWire it would only
        // shorten the graph's cycle (see Tone::start).
        attr.fragsize =
            static_cast<uint32_t>(pa_usec_to_bytes(kind() == "pulse" ? 10000 : 40000, &ss));
        // Without a real source, PulseAudio's default source is the default sink's monitor, and
        // a recording of that monitor follows it onto the engine's sink at a takeover.
        ok = pa_stream_connect_record(r.c.stream, source.c_str(), &attr,
                                      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY |
                                                                     PA_STREAM_DONT_MOVE)) == 0 &&
             r.c.wait_stream();
    }
    pa_threaded_mainloop_unlock(r.c.loop);
    if (!ok) {
        r.c.close();
        return false;
    }
    // An idle PulseAudio null sink sleeps through 2-second blocks and only notices the
    // recorder's small fragment after the current one; a suspend and resume restarts it at once.
    // A sink that already delivers serves low-latency streams and is left alone.
    const std::string suffix = ".monitor";
    if (kind() == "pulse" && !wait_until([&] { return seconds() > 0.0; }, 150, 5) &&
        source.size() > suffix.size() &&
        source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0) {
        std::string sink = source.substr(0, source.size() - suffix.size());
        pactl({"suspend-sink", sink, "1"});
        pactl({"suspend-sink", sink, "0"});
    }
    return true;
}

void Recorder::stop() {
    if (impl_) impl_->c.close();
}

double Recorder::seconds() const {
    std::lock_guard<std::mutex> lock(impl_->mtx);
    return static_cast<double>(impl_->data.size()) / (2.0 * kRate);
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(impl_->mtx);
    impl_->data.clear();
}

std::vector<float> Recorder::samples() const {
    std::lock_guard<std::mutex> lock(impl_->mtx);
    return impl_->data;
}

bool Recorder::wait_for(double s, int limit_ms) {
    return wait_until([&] { return seconds() >= s; }, limit_ms, 10);
}

Analysis measure(const std::string& source, double seconds, int skip_ms) {
    Recorder r;
    if (!r.start(source)) return Analysis{};
    double total = seconds + skip_ms / 1000.0;
    if (!r.wait_for(total, static_cast<int>(total * 1000) + 5000)) return Analysis{};
    r.stop();
    std::vector<float> s = r.samples();
    s.resize(static_cast<size_t>(total * kRate) * 2);
    return analyze(s, skip_ms);
}

Analysis measure_until(const std::string& source, const std::function<bool(const Analysis&)>& pred,
                       int timeout_ms, double window_s) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    Analysis a;
    do {
        a = measure(source, window_s);
        if (a.seconds > 0 && pred(a)) return a;
    } while (std::chrono::steady_clock::now() < deadline);
    return a;
}

bool kill_client(uint32_t client) {
    Client c;
    if (!c.connect("rig kill-client")) {
        c.close();
        return false;
    }
    struct Answer {
        Client* c;
        bool ok = false;
        bool listed = false;
    } a{&c};
    c.wait_op(pa_context_kill_client(
        c.ctx, client,
        [](pa_context*, int ok, void* self) {
            auto* a = static_cast<Answer*>(self);
            a->ok = ok != 0;
            pa_threaded_mainloop_signal(a->c->loop, 0);
        },
        &a));
    // PipeWire's PulseAudio service confirms the kill before it has passed it on to PipeWire,
    // and drops it when this connection closes first: stay until the client is gone.
    bool gone = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (a.ok && !gone && std::chrono::steady_clock::now() < until) {
        a.listed = false;
        c.wait_op(pa_context_get_client_info(
            c.ctx, client,
            [](pa_context*, const pa_client_info* i, int eol, void* self) {
                auto* a = static_cast<Answer*>(self);
                if (i) a->listed = true;
                if (eol) pa_threaded_mainloop_signal(a->c->loop, 0);
            },
            &a));
        gone = !a.listed;
        if (!gone) {
            pa_threaded_mainloop_unlock(c.loop);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pa_threaded_mainloop_lock(c.loop);
        }
    }
    pa_threaded_mainloop_unlock(c.loop);
    c.close();
    return gone;
}

}  // namespace rig
