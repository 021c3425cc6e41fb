// A stand-in for one of the sister applications, speaking the sound-chain protocol on a real
// server: its own null sink (with or without the version-2 property), a client that announces a
// version and optionally a chain device, and a pass-through from its sink's monitor into the
// sink it is told to play into. It removes its sink again when it ends.
//
//   sister-peer --sink NAME [--app NAME] [--chain2] [--version TEXT] [--announce DEV MS]
//               --play-into SINK [--default] [--follow-default] [--no-reroute]
//   stdin: play SINK | announce DEV MS | default | quit
//   stdout: "ready sink=N module=M client=C input=I", then "done <command>" after each command.
//   SISTER_PEER_TRACE=FILE: every route check, move and default seen, with times, for a test to
//   show when the stand-in's own routing went astray.
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>
#include <unistd.h>

#include <cctype>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kRate = 48000;
constexpr size_t kFrameBytes = 8;  // float32 stereo

struct Options {
    std::string sink;
    std::string app;
    bool chain2 = false;
    std::string version = "2.0.0";
    std::string announce_dev;
    std::string announce_ms;
    std::string play_into;
    bool make_default = false;
    bool follow_default = false;
    bool reroute = true;  // off: a member that leaves its stream wherever the server puts it
};

Options g_opt;
pa_mainloop* g_ml = nullptr;
pa_context* g_ctx = nullptr;
pa_stream* g_rec = nullptr;
pa_stream* g_play = nullptr;
uint32_t g_module = PA_INVALID_INDEX;
std::string g_previous_default;
std::string g_target;
std::string g_in;
bool g_ready_said = false;
bool g_quitting = false;
int g_exit = 0;

constexpr const char* kFamily[] = {"orvalune", "pellavine", "vellorn",
                                   "durmasko", "kestrane",  "morwicka"};

bool family(const std::string& name) {
    for (const char* f : kFamily)
        if (name == f) return true;
    return false;
}

std::string app_for(const std::string& sink) {
    if (sink == "vellorn" || sink == "pellavine") return "Pellavine";
    if (sink.empty()) return "";
    std::string a = sink;
    a[0] = static_cast<char>(a[0] - 'a' + 'A');
    return a;
}

FILE* g_trace = nullptr;

void trace(const std::string& what) {
    if (!g_trace) return;
    pa_usec_t now = pa_rtclock_now();
    std::fprintf(g_trace, "%llu.%03llu %s[%d] %s\n", static_cast<unsigned long long>(now / 1000000),
                 static_cast<unsigned long long>(now / 1000 % 1000), g_opt.sink.c_str(),
                 static_cast<int>(getpid()), what.c_str());
    std::fflush(g_trace);
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void fail(const std::string& why) {
    say("error " + why);
    g_exit = 1;
    pa_mainloop_quit(g_ml, 1);
}

void on_done(pa_context*, int ok, void* userdata) {
    auto* what = static_cast<std::string*>(userdata);
    say((ok ? "done " : "failed ") + *what);
    delete what;
}

void request(pa_operation* op) {
    if (op) pa_operation_unref(op);
}

void say_ready() {
    say("ready sink=" + g_opt.sink + " module=" + std::to_string(g_module) +
        " client=" + std::to_string(pa_context_get_index(g_ctx)) +
        " input=" + std::to_string(pa_stream_get_index(g_play)));
}

void maybe_ready() {
    if (g_ready_said || !g_rec || !g_play) return;
    if (pa_stream_get_state(g_rec) != PA_STREAM_READY ||
        pa_stream_get_state(g_play) != PA_STREAM_READY)
        return;
    g_ready_said = true;
    say_ready();
}

// The target of the latest move, for the trace. A move's answer never comes when its connection
// is dropped first, so the request owns nothing that its answer would have to free.
std::string g_moving_to;

void on_moved(pa_context*, int ok, void*) {
    trace((ok ? "moved to " : "move refused: ") + g_moving_to);
}

void move_home(pa_context* c) {
    g_moving_to = g_target;
    request(pa_context_move_sink_input_by_name(c, pa_stream_get_index(g_play), g_target.c_str(),
                                               on_moved, nullptr));
}

// PipeWire's PulseAudio service keeps its own idea of the default device for each connection, and
// one that opened while the default was changing can keep a stale idea for good (0.3.65). A move
// onto what the connection takes for the default only unpins the stream, which then goes on
// following the real default. Such a move goes over a fresh connection; the one before it stays
// open until then, so that its writes are not lost with it.
pa_context* g_mover = nullptr;

void drop_mover() {
    if (!g_mover) return;
    pa_context_set_state_callback(g_mover, nullptr, nullptr);
    pa_context_disconnect(g_mover);
    pa_context_unref(g_mover);
    g_mover = nullptr;
}

void on_mover_state(pa_context* c, void*) {
    if (pa_context_get_state(c) != PA_CONTEXT_READY || g_quitting || !g_play) return;
    trace("moving over a fresh connection");
    move_home(c);
}

void open_mover() {
    drop_mover();
    g_mover = pa_context_new(pa_mainloop_get_api(g_ml), "sister-peer mover");
    if (!g_mover) return;
    pa_context_set_state_callback(g_mover, on_mover_state, nullptr);
    if (pa_context_connect(g_mover, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) drop_mover();
}

void on_view_of_default(pa_context* c, const pa_server_info* i, void*) {
    if (g_quitting || !g_play) return;
    const std::string def = i && i->default_sink_name ? i->default_sink_name : "";
    trace("this connection's default: " + def);
    if (def == g_target)
        open_mover();
    else
        move_home(c);
}

void on_route_sink(pa_context* c, const pa_sink_info* i, int eol, void*) {
    if (eol || !i || g_quitting || !g_play) return;
    trace(std::string("route: on ") + i->name + ", belongs in " + g_target);
    if (i->name != g_target) request(pa_context_get_server_info(c, on_view_of_default, nullptr));
}

void on_route_input(pa_context* c, const pa_sink_input_info* i, int eol, void*) {
    if (eol || !i || g_quitting) return;
    request(pa_context_get_sink_info_by_index(c, i->sink, on_route_sink, nullptr));
}

// A stream merely connected to a sink follows the default device when that changes away from the
// sink; a member routes itself, so the stream goes back where it belongs. Only when it is
// elsewhere: PipeWire reports even a move onto the same sink as a change, which would come back
// here.
void keep_route() {
    if (!g_play || g_quitting || pa_stream_get_state(g_play) != PA_STREAM_READY) return;
    request(pa_context_get_sink_input_info(g_ctx, pa_stream_get_index(g_play), on_route_input,
                                           nullptr));
}

// A change event can be missed while the server moves the stream itself (PipeWire following a
// new default), so the route is also looked at a few times a second.
constexpr pa_usec_t kRouteCheckUs = 200 * 1000;

void on_route_timer(pa_mainloop_api*, pa_time_event* e, const struct timeval*, void*) {
    keep_route();
    pa_context_rttime_restart(g_ctx, e, pa_rtclock_now() + kRouteCheckUs);
}

void on_stream_state(pa_stream* s, void*) {
    pa_stream_state_t st = pa_stream_get_state(s);
    if (st == PA_STREAM_FAILED && !g_quitting) fail("stream failed");
    maybe_ready();
}

void on_read(pa_stream* s, size_t, void*) {
    const void* data = nullptr;
    size_t n = 0;
    while (pa_stream_readable_size(s) > 0) {
        if (pa_stream_peek(s, &data, &n) < 0 || n == 0) return;
        if (data && g_play && pa_stream_get_state(g_play) == PA_STREAM_READY)
            pa_stream_write(g_play, data, n, nullptr, 0, PA_SEEK_RELATIVE);
        pa_stream_drop(s);
    }
}

pa_stream* new_stream(const char* media) {
    pa_sample_spec ss = {PA_SAMPLE_FLOAT32LE, kRate, 2};
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, g_opt.app.c_str());
    pa_proplist_sets(pl, PA_PROP_MEDIA_NAME, media);
    pa_stream* s = pa_stream_new_with_proplist(g_ctx, media, &ss, nullptr, pl);
    pa_proplist_free(pl);
    if (s) pa_stream_set_state_callback(s, on_stream_state, nullptr);
    return s;
}

void open_streams() {
    g_rec = new_stream("Peer record");
    g_play = new_stream("Peer playback");
    if (!g_rec || !g_play) return fail("stream");
    pa_buffer_attr rec = {};
    rec.maxlength = static_cast<uint32_t>(-1);
    rec.fragsize = static_cast<uint32_t>(kRate / 100 * kFrameBytes);
    pa_stream_set_read_callback(g_rec, on_read, nullptr);
    std::string monitor = g_opt.sink + ".monitor";
    if (pa_stream_connect_record(g_rec, monitor.c_str(), &rec, PA_STREAM_ADJUST_LATENCY) < 0)
        return fail("record");
    pa_buffer_attr play = {};
    play.maxlength = static_cast<uint32_t>(-1);
    play.tlength = static_cast<uint32_t>(kRate / 25 * kFrameBytes);
    play.prebuf = static_cast<uint32_t>(-1);
    play.minreq = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(g_play, g_opt.play_into.c_str(), &play, PA_STREAM_ADJUST_LATENCY,
                                   nullptr, nullptr) < 0)
        return fail("playback");
}

void on_previous_default(pa_context*, const pa_server_info* i, void*) {
    if (i && i->default_sink_name) g_previous_default = i->default_sink_name;
}

void on_module(pa_context*, uint32_t index, void*) {
    if (index == PA_INVALID_INDEX) return fail("load-module refused");
    g_module = index;
    if (g_opt.make_default)
        request(pa_context_set_default_sink(g_ctx, g_opt.sink.c_str(), nullptr, nullptr));
    open_streams();
}

void announce(const std::string& dev, const std::string& ms, std::string* what) {
    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, "quorrel.chain.device", dev.c_str());
    pa_proplist_sets(pl, "quorrel.chain.device_ms", ms.c_str());
    request(pa_context_proplist_update(g_ctx, PA_UPDATE_REPLACE, pl, on_done, what));
    pa_proplist_free(pl);
}

void on_server_for_follow(pa_context*, const pa_server_info* i, void*) {
    if (!i || !i->default_sink_name || !g_play || g_quitting) return;
    std::string def = i->default_sink_name;
    trace("default: " + def);
    // An older equalizer leaves a sink that is going away and follows the real default.
    if (family(def)) return;
    g_target = def;
    keep_route();
}

void on_event(pa_context* c, pa_subscription_event_type_t t, uint32_t index, void*) {
    unsigned facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER) trace("server changed");
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && g_opt.follow_default)
        request(pa_context_get_server_info(c, on_server_for_follow, nullptr));
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && g_opt.reroute && g_play &&
        index == pa_stream_get_index(g_play)) {
        trace("playback changed");
        keep_route();
    }
}

void on_unloaded(pa_context*, int, void*) {
    pa_mainloop_quit(g_ml, g_exit);
}

void on_default_restored(pa_context* c, int, void*) {
    request(pa_context_unload_module(c, g_module, on_unloaded, nullptr));
}

void on_server_at_end(pa_context* c, const pa_server_info* i, void*) {
    bool ours = i && i->default_sink_name && g_opt.sink == i->default_sink_name;
    if (ours && !g_previous_default.empty() && g_previous_default != g_opt.sink)
        request(pa_context_set_default_sink(c, g_previous_default.c_str(), on_default_restored,
                                            nullptr));
    else
        on_default_restored(c, 1, nullptr);
}

void finish() {
    if (g_quitting) return;
    g_quitting = true;
    drop_mover();
    if (g_rec) pa_stream_disconnect(g_rec);
    if (g_play) pa_stream_disconnect(g_play);
    if (!g_ctx || g_module == PA_INVALID_INDEX || pa_context_get_state(g_ctx) != PA_CONTEXT_READY) {
        pa_mainloop_quit(g_ml, g_exit);
        return;
    }
    request(pa_context_get_server_info(g_ctx, on_server_at_end, nullptr));
}

void command(const std::string& line) {
    std::string word = line.substr(0, line.find(' '));
    std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "quit") return finish();
    if (word == "play" && g_play) {
        g_target = rest;
        request(pa_context_move_sink_input_by_name(g_ctx, pa_stream_get_index(g_play), rest.c_str(),
                                                   on_done, new std::string(line)));
    } else if (word == "announce") {
        size_t sp = rest.find(' ');
        if (sp == std::string::npos) return say("error usage: announce DEV MS");
        announce(rest.substr(0, sp), rest.substr(sp + 1), new std::string(line));
    } else if (word == "default") {
        request(
            pa_context_set_default_sink(g_ctx, g_opt.sink.c_str(), on_done, new std::string(line)));
    } else if (!word.empty()) {
        say("error unknown command " + word);
    }
}

void on_stdin(pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t, void*) {
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return finish();
    g_in.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = g_in.find('\n')) != std::string::npos;) {
        std::string line = g_in.substr(0, nl);
        g_in.erase(0, nl + 1);
        command(line);
    }
}

void on_signal(pa_mainloop_api*, pa_signal_event*, int, void*) {
    finish();
}

void on_ctx_state(pa_context* c, void*) {
    switch (pa_context_get_state(c)) {
        case PA_CONTEXT_READY: {
            request(pa_context_get_server_info(c, on_previous_default, nullptr));
            pa_context_set_subscribe_callback(c, on_event, nullptr);
            if (g_opt.reroute)
                pa_context_rttime_new(c, pa_rtclock_now() + kRouteCheckUs, on_route_timer, nullptr);
            request(pa_context_subscribe(
                c,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SERVER |
                                                    PA_SUBSCRIPTION_MASK_SINK_INPUT),
                nullptr, nullptr));
            std::string props = "device.description=" + g_opt.app;
            if (g_opt.chain2) props = "'" + props + " quorrel.chain=2'";
            std::string args = "sink_name=" + g_opt.sink +
                               " rate=48000 channels=2 channel_map=front-left,front-right "
                               "sink_properties=" +
                               props;
            request(
                pa_context_load_module(c, "module-null-sink", args.c_str(), on_module, nullptr));
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            if (!g_quitting) fail("connection lost");
            pa_mainloop_quit(g_ml, 1);
            break;
        default:
            break;
    }
}

bool parse(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--sink")
            ok = next(&g_opt.sink);
        else if (a == "--app")
            ok = next(&g_opt.app);
        else if (a == "--version")
            ok = next(&g_opt.version);
        else if (a == "--play-into")
            ok = next(&g_opt.play_into);
        else if (a == "--announce")
            ok = next(&g_opt.announce_dev) && next(&g_opt.announce_ms);
        else if (a == "--chain2")
            g_opt.chain2 = true;
        else if (a == "--default")
            g_opt.make_default = true;
        else if (a == "--follow-default")
            g_opt.follow_default = true;
        else if (a == "--no-reroute")
            g_opt.reroute = false;
        else
            ok = false;
        if (!ok) return false;
    }
    if (g_opt.app.empty()) g_opt.app = app_for(g_opt.sink);
    g_target = g_opt.play_into;
    // Sink names end up in module arguments: keep them to plain identifiers.
    for (char ch : g_opt.sink + g_opt.play_into)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == '-'))
            return false;
    return !g_opt.sink.empty() && !g_opt.play_into.empty();
}

}  // namespace

int main(int argc, char** argv) {
    if (!parse(argc, argv)) {
        std::fprintf(stderr,
                     "usage: sister-peer --sink NAME --play-into SINK [--app NAME] [--chain2] "
                     "[--version TEXT] [--announce DEV MS] [--default] [--follow-default] "
                     "[--no-reroute]\n");
        return 2;
    }
    if (const char* path = std::getenv("SISTER_PEER_TRACE")) g_trace = std::fopen(path, "a");
    g_ml = pa_mainloop_new();
    pa_mainloop_api* api = pa_mainloop_get_api(g_ml);
    pa_signal_init(api);
    pa_signal_new(SIGTERM, on_signal, nullptr);
    pa_signal_new(SIGINT, on_signal, nullptr);
    api->io_new(api, STDIN_FILENO, PA_IO_EVENT_INPUT, on_stdin, nullptr);

    pa_proplist* pl = pa_proplist_new();
    pa_proplist_sets(pl, PA_PROP_APPLICATION_NAME, g_opt.app.c_str());
    if (!g_opt.version.empty()) pa_proplist_sets(pl, "quorrel.app.version", g_opt.version.c_str());
    if (!g_opt.announce_dev.empty()) {
        pa_proplist_sets(pl, "quorrel.chain.device", g_opt.announce_dev.c_str());
        pa_proplist_sets(pl, "quorrel.chain.device_ms", g_opt.announce_ms.c_str());
    }
    g_ctx = pa_context_new_with_proplist(api, g_opt.app.c_str(), pl);
    pa_proplist_free(pl);
    pa_context_set_state_callback(g_ctx, on_ctx_state, nullptr);
    if (pa_context_connect(g_ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        std::fprintf(stderr, "sister-peer: no sound server\n");
        return 1;
    }
    int ret = 0;
    pa_mainloop_run(g_ml, &ret);
    drop_mover();
    if (g_rec) pa_stream_unref(g_rec);
    if (g_play) pa_stream_unref(g_play);
    pa_context_disconnect(g_ctx);
    pa_context_unref(g_ctx);
    pa_signal_done();
    pa_mainloop_free(g_ml);
    if (g_trace) std::fclose(g_trace);
    return ret;
}
