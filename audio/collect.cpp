/*
 * Turns PulseAudio's asynchronous queries into blocking calls. Each query passes out to its
 * callback as userdata and waits in server::wait_op until the callback signals the main loop, so
 * out must stay alive until then. The main-loop thread must not make these calls, because it
 * delivers the replies.
 */
#include "audio/internal/collect.h"

#include <cstring>

#include "audio/internal/chain.h"
#include "audio/internal/core.h"
#include "audio/internal/server.h"

namespace audio::collect {
namespace {

// List callbacks signal the main loop only at the end of the list or on error.
void on_server_info(pa_context*, const pa_server_info* i, void* userdata) {
    // Without a reply or a name the caller's string stays unchanged, but the signal still goes out
    // so that the waiter wakes.
    if (i && i->default_sink_name) *static_cast<std::string*>(userdata) = i->default_sink_name;
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

void on_server_name(pa_context*, const pa_server_info* i, void* userdata) {
    if (i && i->server_name) *static_cast<std::string*>(userdata) = i->server_name;
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

void on_sink(pa_context*, const pa_sink_info* i, int eol, void* userdata) {
    // eol is positive at the end of the list and negative on error; entries collected before an
    // error stay in the vector.
    if (eol != 0 || !i) {
        pa_threaded_mainloop_signal(core::g_ml, 0);
        return;
    }
    Sink s;
    s.entry.index = i->index;
    s.entry.name = i->name ? i->name : "";
    s.entry.description = i->description ? i->description : "";
    s.entry.owner_module = i->owner_module;
    s.entry.muted = i->mute != 0;
    s.entry.monitor_source = i->monitor_source;
    const char* v = prop(i->proplist, chain::kPropChain);
    // Only the exact text "2" counts; a missing property or "20" gives false.
    s.chain2 = v && std::strcmp(v, "2") == 0;
    static_cast<std::vector<Sink>*>(userdata)->push_back(std::move(s));
}

void on_input(pa_context*, const pa_sink_input_info* i, int eol, void* userdata) {
    if (eol != 0 || !i) {
        pa_threaded_mainloop_signal(core::g_ml, 0);
        return;
    }
    const char* app = prop(i->proplist, PA_PROP_APPLICATION_NAME);
    static_cast<std::vector<Input>*>(userdata)->push_back(
        {i->index, i->sink, i->client, app ? app : ""});
}

}  // namespace

// The returned text belongs to pl, so a callback must copy it before it returns.
const char* prop(pa_proplist* pl, const char* key) {
    return pl ? pa_proplist_gets(pl, key) : nullptr;
}

bool default_sink(pa_context* c, std::string* out) {
    return server::wait_op(pa_context_get_server_info(c, on_server_info, out));
}

bool server_name(pa_context* c, std::string* out) {
    return server::wait_op(pa_context_get_server_info(c, on_server_name, out));
}

bool sinks(pa_context* c, std::vector<Sink>* out) {
    return server::wait_op(pa_context_get_sink_info_list(c, on_sink, out));
}

bool inputs(pa_context* c, std::vector<Input>* out) {
    return server::wait_op(pa_context_get_sink_input_info_list(c, on_input, out));
}

}  // namespace audio::collect
