/*
 * Plays tones into a sound server, records what a source delivers and measures it, with helpers
 * that query the server through pactl and drive child processes. Queries go through run, and their
 * text is parsed into structs. Tone and Recorder each own a Client with its own libpulse thread;
 * callbacks run on that thread, so stream calls from outside are made with the loop locked, and
 * recorded samples have a mutex of their own. measure joins the parts: it starts a Recorder, waits
 * for enough audio, stops it and passes the samples to analyze for level, frequency and dropouts.
 */
#include "tests/audio/rig_util.h"

#include <fcntl.h>
#include <poll.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program; Proc::start reads the inherited environment
// through it.
extern char** environ;

namespace rig {

namespace {

// A monotonic clock, so the differences taken for deadlines stay valid when the system time is
// set.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// getline drops the newline and reports no empty line after the last one.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Value after "Key: " in an indented pactl line, or nullopt-ish: false when the key differs.
bool field(const std::string& line, const char* key, std::string* value) {
    std::string t = trim(line);
    size_t n = std::strlen(key);
    // The colon must follow the key directly, which is how "Sink" is told apart from "Sink Input
    // #5". The value is written only on a match.
    if (t.compare(0, n, key) != 0 || t.size() < n + 1 || t[n] != ':') return false;
    *value = trim(t.substr(n + 1));
    return true;
}

// Value of a property line: name = "value".
bool property(const std::string& line, const char* key, std::string* value) {
    std::string t = trim(line);
    std::string prefix = std::string(key) + " = \"";
    // The compare fails on an empty line before back() could be reached. The prefix includes the
    // opening quote, so the cut below removes just the closing one.
    if (t.compare(0, prefix.size(), prefix) != 0 || t.back() != '"') return false;
    *value = t.substr(prefix.size(), t.size() - prefix.size() - 1);
    return true;
}

// kNone marks an empty field, "n/a" and text that does not begin with a number; trailing
// characters after a number are ignored.
uint32_t to_index(const std::string& s) {
    if (s.empty() || s == "n/a") return kNone;
    char* end = nullptr;
    unsigned long v = std::strtoul(s.c_str(), &end, 10);
    if (end == s.c_str()) return kNone;
    return static_cast<uint32_t>(v);
}

// A read on an empty pipe then fails with EAGAIN instead of hanging past the deadline, and
// programs started later do not hold the pipe open.
void set_nonblock_cloexec(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

bool available() {
    return !env_or_empty("ORVL_RIG_SCRIPT").empty();
}

std::string kind() {
    return env_or_empty("ORVL_RIG_KIND");
}

// Runs one subcommand of the rig script and waits up to 30 seconds; true needs exit status 0.
bool control(const std::string& sub, const std::string& arg) {
    if (!available()) return false;
    std::vector<std::string> argv = {"bash", env_or_empty("ORVL_RIG_SCRIPT"), sub,
                                     env_or_empty("ORVL_RIG_DIR")};
    if (!arg.empty()) argv.push_back(arg);
    return run(argv, 30000).status == 0;
}

// The first entry named after either server wins; 0 means that none was found or the file could
// not be read.
pid_t server_pid() {
    std::ifstream in(env_or_empty("ORVL_RIG_DIR") + "/pids");
    pid_t pid = 0;
    std::string name;
    while (in >> pid >> name)
        if (name == "pulseaudio" || name == "pipewire-pulse") return pid;
    return 0;
}

// Reads until the child's stdout is closed or the deadline passes, then reaps the child, so no
// zombie is left. A timeout kills it, and status then keeps its initial value.
RunResult run(const std::vector<std::string>& argv, int timeout_ms) {
    RunResult r;
    int out[2];
    if (argv.empty() || pipe(out) != 0) return r;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held this write end, the read loop could not reach end of file.
    close(out[1]);
    set_nonblock_cloexec(out[0]);
    int64_t deadline = now_ms() + timeout_ms;
    bool timed_out = false;
    for (;;) {
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        // Timeouts of poll fall through to the deadline check at the top of the loop.
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = read(out[0], buf, sizeof buf);
        if (got > 0) {
            r.out.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
            break;
        }
    }
    close(out[0]);
    if (timed_out) kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal also leaves status as it was; a failed exec reports 127.
    if (!timed_out && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

RunResult pactl(const std::vector<std::string>& args) {
    // The C locale gives the fixed English labels that the parsers below look for.
    std::vector<std::string> argv = {"env", "LC_ALL=C", "pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, 10000);
}

// Builds the list in one pass: each header line appends a sink, and the field lines that follow
// belong to the last one appended.
std::vector<Sink> sinks() {
    std::vector<Sink> out;
    RunResult r = pactl({"list", "sinks"});
    if (r.status != 0) return out;
    for (const auto& line : split_lines(r.out)) {
        std::string v;
        if (line.rfind("Sink #", 0) == 0) {
            out.emplace_back();
            out.back().index = to_index(line.substr(6));
        } else if (out.empty()) {
            continue;
        } else if (field(line, "Name", &v)) {
            out.back().name = v;
        } else if (field(line, "Description", &v)) {
            out.back().description = v;
        } else if (field(line, "Monitor Source", &v)) {
            out.back().monitor = v;
        } else if (field(line, "Owner Module", &v)) {
            out.back().owner_module = to_index(v);
        } else if (field(line, "Mute", &v)) {
            out.back().muted = v == "yes";
        } else if (field(line, "Volume", &v) && out.back().volume_percent < 0) {
            // "front-left: 65536 / 100% / 0.00 dB, ..."
            size_t slash = v.find('/');
            // Only the first channel is used: "65536 / 100% /" gives " 100" between slash and
            // percent sign, and atoi skips the blank.
            size_t pct = v.find('%');
            if (slash != std::string::npos && pct != std::string::npos && pct > slash)
                out.back().volume_percent = std::atoi(v.substr(slash + 1, pct - slash - 1).c_str());
        }
    }
    return out;
}

std::vector<Module> modules() {
    std::vector<Module> out;
    RunResult r = pactl({"list", "short", "modules"});
    if (r.status != 0) return out;
    for (const auto& line : split_lines(r.out)) {
        std::vector<std::string> cols;
        std::string col;
        std::istringstream in(line);
        while (std::getline(in, col, '\t')) cols.push_back(col);
        // A row needs at least index and name; the argument column may be missing.
        if (cols.size() < 2) continue;
        Module m;
        m.index = to_index(cols[0]);
        m.name = cols[1];
        if (cols.size() > 2) m.args = trim(cols[2]);
        out.push_back(m);
    }
    return out;
}

std::vector<SinkInput> sink_inputs() {
    std::vector<SinkInput> out;
    RunResult r = pactl({"list", "sink-inputs"});
    if (r.status != 0) return out;
    for (const auto& line : split_lines(r.out)) {
        std::string v;
        if (line.rfind("Sink Input #", 0) == 0) {
            out.emplace_back();
            out.back().index = to_index(line.substr(12));
        } else if (out.empty()) {
            continue;
        } else if (field(line, "Sink", &v)) {
            out.back().sink = to_index(v);
        } else if (property(line, "application.name", &v)) {
            out.back().app_name = v;
        } else if (property(line, "media.name", &v)) {
            out.back().media_name = v;
        }
    }
    // Streams refer to their sink by index, so names come from a second listing. A stream whose
    // sink is not in it keeps its initial sink_name.
    std::vector<Sink> all = sinks();
    for (auto& in : out) {
        for (const auto& s : all)
            if (s.index == in.sink) in.sink_name = s.name;
    }
    return out;
}

std::string default_sink() {
    RunResult r = pactl({"get-default-sink"});
    return r.status == 0 ? trim(r.out.substr(0, r.out.find('\n'))) : "";
}

// Returns a default Sink when the name is unknown; has_sink tells the two cases apart by the
// index.
Sink find_sink(const std::string& name) {
    for (const auto& s : sinks())
        if (s.name == name) return s;
    return Sink{};
}

bool has_sink(const std::string& name) {
    return find_sink(name).index != kNone;
}

// Sleeps between checks and tests once more after the deadline, so a change during the last sleep
// still counts.
bool wait_until(const std::function<bool()>& cond, int timeout_ms, int poll_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return cond();
}

// ---------------------------------------------------------------------------------------------
// libpulse clients: one threaded main loop and context per object.

namespace {

// Owns one main loop thread, its context and at most one stream. The callbacks receive this
// object's address, so it must stay in place until close has stopped the thread.
struct Client {
    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    pa_stream* stream = nullptr;

    // Just wakes the waiting thread, which reads the new state itself. It runs on the loop thread,
    // where the lock is already held.
    static void on_context(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Client*>(self)->loop, 0);
    }
    static void on_stream(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<Client*>(self)->loop, 0);
    }

    // Connects and returns with the loop locked on success.
    bool connect(const char* name) {
        // A failure returns unlocked with whatever was created still in the members, so the caller
        // must call close to release it.
        loop = pa_threaded_mainloop_new();
        if (!loop) return false;
        ctx = pa_context_new(pa_threaded_mainloop_get_api(loop), name);
        if (!ctx) return false;
        pa_context_set_state_callback(ctx, on_context, this);
        // With no server running the connect fails rather than starting one, since autospawn is
        // off.
        if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        // Locking before the thread starts keeps a state change from slipping in between the check
        // and the wait below, where its signal would be lost.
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
            // Waiting gives up the lock while asleep and holds it again on return. The state is
            // read anew each time, because a wakeup does not say what changed.
            pa_threaded_mainloop_wait(loop);
        }
    }

    // With the loop locked: waits until the stream is ready or failed.
    bool wait_stream() {
        // Unlike connect, a failure here leaves the loop locked, so both start methods can unlock
        // in one place.
        for (;;) {
            pa_stream_state_t st = pa_stream_get_state(stream);
            if (st == PA_STREAM_READY) return true;
            if (!PA_STREAM_IS_GOOD(st)) return false;
            pa_threaded_mainloop_wait(loop);
        }
    }

    // Works on a partly built client and may be called twice, as each pointer is tested and then
    // cleared. The stream goes before the context it belongs to, and the context before the loop.
    void close() {
        if (loop) pa_threaded_mainloop_lock(loop);
        if (stream) {
            // Callbacks are removed first, so that disconnecting cannot call back into an object
            // being torn down.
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
            // The lock must be released before the stop, which waits for the loop thread; that
            // thread needs the lock to finish.
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
    }
};

// Tone and Recorder share this format: interleaved left and right, 4 bytes a sample and 8 bytes a
// frame.
pa_sample_spec stereo_float() {
    pa_sample_spec ss;
    ss.format = PA_SAMPLE_FLOAT32LE;
    ss.rate = kRate;
    ss.channels = 2;
    return ss;
}

}  // namespace

// Phase and step are in radians. The phase is kept from one write request to the next, so the sine
// runs on without a jump at buffer borders.
struct Tone::Impl {
    Client c;
    double phase = 0.0;
    double step = 0.0;
    float amplitude = 0.0f;
    std::vector<float> buf;

    static void on_write(pa_stream* s, size_t bytes, void* self) {
        auto* t = static_cast<Impl*>(self);
        // The request is in bytes: 3840 bytes are 480 frames, or 960 floats in buf.
        size_t frames = bytes / (2 * sizeof(float));
        t->buf.resize(frames * 2);
        for (size_t i = 0; i < frames; ++i) {
            float v = t->amplitude * static_cast<float>(std::sin(t->phase));
            t->phase += t->step;
            // Keeps the phase small, so sin does not lose precision in a long tone. One
            // subtraction is enough while the step is at most a full turn.
            if (t->phase > 2.0 * M_PI) t->phase -= 2.0 * M_PI;
            t->buf[2 * i] = v;
            t->buf[2 * i + 1] = v;
        }
        // Without a free callback libpulse copies the data, so buf can be reused for the next
        // request.
        pa_stream_write(s, t->buf.data(), frames * 2 * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    }
};

Tone::Tone() : impl_(std::make_unique<Impl>()) {}
// The loop thread has to end before impl_ is destroyed, since on_write still points into it.
Tone::~Tone() {
    stop();
}

// Returns true once the stream is ready. An empty sink name leaves the choice to the server, and a
// tone already playing is stopped first.
bool Tone::start(double hz, float amplitude, const std::string& sink, const std::string& app_name) {
    stop();
    // A fresh Impl resets phase and pointers. It may replace the old one only after stop has ended
    // the thread that used it.
    impl_ = std::make_unique<Impl>();
    Impl& t = *impl_;
    // The phase advance per frame: 1000 Hz at 48000 frames a second gives about 0.131 radians.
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
        // All bits set makes each field the value -1, which libpulse takes as a request for the
        // server's default.
        std::memset(&attr, 0xff, sizeof attr);
        // A target buffer of 40 ms refilled in steps of about 10 ms keeps latency low. At 48000
        // frames a second these are 15360 and 3840 bytes.
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(40 * 1000, &ss));
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(10 * 1000, &ss));
        // An accepted connect request is not enough; the server can still refuse the stream, which
        // wait_stream reports. It is skipped when the request itself fails.
        ok = pa_stream_connect_playback(t.c.stream, sink.empty() ? nullptr : sink.c_str(), &attr,
                                        PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) == 0 &&
             t.c.wait_stream();
    }
    // Unlock comes before close, which takes the lock once and releases it once, and could not
    // stop the loop if it were still held here.
    pa_threaded_mainloop_unlock(t.c.loop);
    if (!ok) t.c.close();
    return ok;
}

void Tone::stop() {
    if (impl_) impl_->c.close();
}

// The number that sink_of and on_sink expect. It is kNone before a successful start and after
// stop, when there is no stream.
uint32_t Tone::sink_input() const {
    if (!impl_->c.stream) return kNone;
    pa_threaded_mainloop_lock(impl_->c.loop);
    uint32_t idx = pa_stream_get_index(impl_->c.stream);
    pa_threaded_mainloop_unlock(impl_->c.loop);
    return idx;
}

// The loop thread appends to data while test threads read it, so both sides take mtx. Samples are
// interleaved, two per frame.
struct Recorder::Impl {
    Client c;
    mutable std::mutex mtx;
    std::vector<float> data;

    static void on_read(pa_stream* s, size_t, void* self) {
        auto* r = static_cast<Impl*>(self);
        const void* p = nullptr;
        size_t bytes = 0;
        // One callback may stand for several fragments, so it drains all that are readable.
        while (pa_stream_readable_size(s) > 0) {
            if (pa_stream_peek(s, &p, &bytes) < 0) return;
            // Zero bytes means that nothing is buffered, and there is then no fragment to drop.
            if (bytes == 0) break;
            {
                std::lock_guard<std::mutex> lock(r->mtx);
                size_t n = bytes / sizeof(float);
                // A null pointer with a size marks missing audio. Filling in zeros keeps the
                // recorded time right and lets analyze see the gap as silence.
                if (p) {
                    const float* f = static_cast<const float*>(p);
                    r->data.insert(r->data.end(), f, f + n);
                } else {
                    r->data.insert(r->data.end(), n, 0.0f);  // a hole in the stream
                }
            }
            // Ends the use of p and moves to the next fragment, so the copy has to be made before.
            pa_stream_drop(s);
        }
    }
};

Recorder::Recorder() : impl_(std::make_unique<Impl>()) {}
// Ends the thread that runs on_read before the vector and mutex it uses are destroyed.
Recorder::~Recorder() {
    stop();
}

// Discards earlier samples by creating a new Impl, then records from the named source. True means
// that the stream is ready, not that audio has arrived.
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
        // Fragments of 10 ms make seconds() advance in small steps; at 48000 frames a second one
        // is 3840 bytes.
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(10 * 1000, &ss));
        ok = pa_stream_connect_record(r.c.stream, source.c_str(), &attr,
                                      PA_STREAM_ADJUST_LATENCY) == 0 &&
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
    // The conditions run in order, so the wait of up to 150 ms happens on PulseAudio alone, and a
    // first sample ends it. The name must be longer than the suffix, so that a sink name remains:
    // "speakers.monitor" leaves "speakers".
    if (kind() == "pulse" && !wait_until([&] { return seconds() > 0.0; }, 150, 5) &&
        source.size() > suffix.size() &&
        source.compare(source.size() - suffix.size(), suffix.size(), suffix) == 0) {
        std::string sink = source.substr(0, source.size() - suffix.size());
        // The results are not checked, so a failed suspend or resume does not make start fail.
        pactl({"suspend-sink", sink, "1"});
        pactl({"suspend-sink", sink, "0"});
    }
    return true;
}

// Ends the recording but keeps the samples, which measure reads afterwards.
void Recorder::stop() {
    if (impl_) impl_->c.close();
}

double Recorder::seconds() const {
    std::lock_guard<std::mutex> lock(impl_->mtx);
    // Two floats make a frame: 96000 of them at 48000 frames a second are 1 second.
    return static_cast<double>(impl_->data.size()) / (2.0 * kRate);
}

void Recorder::clear() {
    std::lock_guard<std::mutex> lock(impl_->mtx);
    impl_->data.clear();
}

// Returns a copy made under the lock, so the caller can work on it while recording goes on.
std::vector<float> Recorder::samples() const {
    std::lock_guard<std::mutex> lock(impl_->mtx);
    return impl_->data;
}

// Waits for the amount of audio recorded, not for time passed; false means that too little came
// within the limit.
bool Recorder::wait_for(double s, int limit_ms) {
    return wait_until([&] { return seconds() >= s; }, limit_ms, 10);
}

// ---------------------------------------------------------------------------------------------
// Analysis

namespace {

// Transforms in place without scaling. The length must be a power of two, which dominant_hz
// ensures.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Reorders the input by reversed index bits; j is the reversal of i. With 8 entries, 1 trades
    // places with 4 and 3 with 6, and the test i < j keeps a pair from being swapped back.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Merges pairs of transformed halves into blocks of twice the size: for 8 entries the lengths
    // are 2, 4 and 8. w steps through the roots of unity for each block.
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2.0 * M_PI / static_cast<double>(len);
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Peak of a Hann-windowed spectrum with a parabolic fit on the log magnitudes; the largest
// power of two that fits (at most 2^17 frames, 0.37 Hz per bin) keeps it fast.
double dominant_hz(const float* left, size_t stride, size_t frames) {
    size_t n = 1;
    while (n * 2 <= frames && n < (1u << 17)) n *= 2;
    // Too few frames for a useful resolution; 0.0 then stands for no result. Otherwise 48000
    // frames, for example, are cut to the first 32768.
    if (n < 1024) return 0.0;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i) {
        // The window fades to zero at both ends, so a tone that does not fit a whole number of
        // cycles spreads less into distant bins.
        double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / (n - 1));
        a[i] = w * left[i * stride];
    }
    fft(a);
    // Starts at 1 to leave out the constant part, and stops below n / 2, where the spectrum of
    // real input begins to mirror. Both neighbours read below therefore exist.
    size_t best = 1;
    for (size_t k = 2; k < n / 2; ++k)
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    // The tiny addend keeps the logarithm finite for an empty bin.
    double y0 = std::log(std::abs(a[best - 1]) + 1e-30);
    double y1 = std::log(std::abs(a[best]) + 1e-30);
    double y2 = std::log(std::abs(a[best + 1]) + 1e-30);
    double denom = y0 - 2.0 * y1 + y2;
    // Moves the peak toward the stronger neighbour: logs of 0, 2 and 1 give 0.5 * (0 - 1) / -3,
    // about 0.17 bins up. Three equal values, as in pure silence, give no shift, so silence yields
    // the frequency of bin 1; check the level along with hz.
    double delta = denom != 0.0 ? 0.5 * (y0 - y2) / denom : 0.0;
    return (static_cast<double>(best) + delta) * kRate / static_cast<double>(n);
}

}  // namespace

// Expects interleaved stereo and leaves out the first skip_ms. When nothing remains after the
// skip, a default Analysis is returned.
Analysis analyze(const std::vector<float>& interleaved, int skip_ms) {
    Analysis a;
    size_t skip = static_cast<size_t>(skip_ms) * kRate / 1000;
    size_t frames = interleaved.size() / 2;
    if (frames <= skip) return a;
    // Two floats per frame: a skip of 100 ms at 48000 frames a second is 4800 frames, or 9600
    // floats.
    const float* p = interleaved.data() + 2 * skip;
    size_t n = frames - skip;
    a.seconds = static_cast<double>(n) / kRate;

    double sum = 0.0;
    // Level and peak cover both channels together, while the frequency below comes from the left
    // one.
    for (size_t i = 0; i < 2 * n; ++i) {
        sum += static_cast<double>(p[i]) * p[i];
        a.peak = std::max(a.peak, static_cast<double>(std::fabs(p[i])));
    }
    double rms = std::sqrt(sum / static_cast<double>(2 * n));
    // The limit avoids the logarithm of zero and agrees with the formula, as 1e-10 is exactly -200
    // dB. A full recording of a sine with amplitude 0.5 has an rms of about 0.354, or -9 dB.
    a.rms_db = rms > 1e-10 ? 20.0 * std::log10(rms) : -200.0;
    a.hz = dominant_hz(p, 2, n);

    // A window counts as a dropout when it is nearly silent while the whole is clearly not.
    const size_t win = kRate / 200;
    // A recording that is quiet throughout reports no dropouts, because there is no signal to be
    // interrupted.
    if (a.rms_db > -50.0) {
        // One hundredth of the overall rms is 40 dB below it.
        double floor = rms * 0.01;
        // Windows of 5 ms lie end to end, and an incomplete one at the end is left out. Each
        // silent window counts, so one gap of 20 ms adds 3 or 4, depending on where it starts.
        for (size_t w = 0; w + win <= n; w += win) {
            double s = 0.0;
            for (size_t i = w; i < w + win; ++i)
                s += static_cast<double>(p[2 * i]) * p[2 * i] +
                     static_cast<double>(p[2 * i + 1]) * p[2 * i + 1];
            if (std::sqrt(s / (2.0 * win)) < floor) ++a.dropouts;
        }
    }
    return a;
}

// Records seconds of audio plus the part to be skipped. A source that cannot be opened or delivers
// too little gives a default Analysis, the same as a recording with nothing to measure.
Analysis measure(const std::string& source, double seconds, int skip_ms) {
    Recorder r;
    if (!r.start(source)) return Analysis{};
    double total = seconds + skip_ms / 1000.0;
    // Allows 5 seconds beyond the length of the recording for the audio to arrive.
    if (!r.wait_for(total, static_cast<int>(total * 1000) + 5000)) return Analysis{};
    r.stop();
    std::vector<float> s = r.samples();
    // wait_for has made sure of at least this much, so the resize cuts and does not pad: 1.5
    // seconds at 48000 frames a second become 144000 floats.
    s.resize(static_cast<size_t>(total * kRate) * 2);
    return analyze(s, skip_ms);
}

// ---------------------------------------------------------------------------------------------
// Child processes

Proc::~Proc() {
    // A normal end first, so that a program holding the sound hands it back.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGTERM);
        // -1 also stands for a child still running after 5 seconds; SIGKILL cannot be ignored, and
        // the second wait then reaps it.
        if (wait(5000) == -1) {
            kill(pid_, SIGKILL);
            wait(5000);
        }
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

// Call it once per object: the members are overwritten without closing earlier pipes. argv[0] is a
// path, as execve does not search for it.
bool Proc::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (argv.empty() || pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // An inherited variable is dropped when env sets the same name, so the child sees one
        // value for it.
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) {
            return x.substr(0, x.find('=')) == name;
        });
        if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    // No strings are copied here, so argv and envs must not change before the exec.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent closes the child's ends; holding out[1] would hide the child's exit from
    // read_line.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    set_nonblock_cloexec(out_);
    pid_ = pid;
    reaped_ = false;
    return true;
}

// Adds the newline itself. False means that stdin is closed, the child has gone or the line was
// not written in full.
bool Proc::send(const std::string& line) {
    if (in_ < 0) return false;
    std::string s = line + "\n";
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    ssize_t n = write(in_, s.data(), s.size());
    // A SIGPIPE raised by this write is still pending; consume it before unblocking.
    timespec zero{0, 0};
    // The zero timeout makes this return at once when no signal is pending, as after a successful
    // write.
    sigtimedwait(&block, nullptr, &zero);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n == static_cast<ssize_t>(s.size());
}

// Lets a child that reads until end of file finish by itself.
void Proc::close_stdin() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

// Returns one line without its newline and records it in lines_. Text without a newline stays in
// buf_ for a later call.
bool Proc::read_line(std::string* line, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        size_t nl = buf_.find('\n');
        if (nl != std::string::npos) {
            *line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            lines_.push_back(*line);
            return true;
        }
        if (out_ < 0) return false;
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = read(out_, buf, sizeof buf);
        if (got > 0) {
            buf_.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
            // End of output or a read error closes the pipe for good, and the loop then returns
            // false without using up the timeout.
            close(out_);
            out_ = -1;
        }
    }
}

bool Proc::wait_for_line(const std::string& text, int timeout_ms, std::string* line) {
    int64_t deadline = now_ms() + timeout_ms;
    std::string l;
    // Time left is clamped to 0, and read_line looks in its buffer first, so lines already
    // received are searched even after the deadline.
    while (read_line(&l, static_cast<int>(std::max<int64_t>(0, deadline - now_ms())))) {
        if (l.find(text) != std::string::npos) {
            if (line) *line = l;
            return true;
        }
    }
    return false;
}

void Proc::signal(int sig) {
    // Once wait has reaped the child its pid may belong to another process, so nothing is sent.
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Polls every 5 ms and checks at least once, even with a timeout of 0. The result is the undecoded
// status, so exit code 1 reads as 256; -1 means that no status was obtained.
int Proc::wait(int timeout_ms) {
    if (pid_ <= 0) return -1;
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return st;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (now_ms() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::string built(const std::string& relative) {
    std::string dir = env_or_empty("ORVL_BUILD_DIR");
    // An empty variable counts as unset, so the compiled-in directory is used.
    if (dir.empty()) dir = ORVL_BINARY_DIR;
    std::string path = dir + "/" + relative;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : "";
}

}  // namespace rig
