// The watchdog child's emergency hand-back: one process, one thread, its own plain main loop.
#include <pulse/pulseaudio.h>

#include <string>

#include "audio/engine.h"
#include "audio/internal/connecting.h"

namespace audio {
namespace {

constexpr int kConnectIterations = 3000;
constexpr int kRequestIterations = 2000;

// Filled by the callbacks while finish turns the loop. A field the server gives no answer for
// keeps its start value, and rescue then skips the step that needs it.
struct Found {
    std::string default_sink;
    uint32_t module = PA_INVALID_INDEX;
};

void on_info(pa_context*, const pa_server_info* i, void* userdata) {
    if (i && i->default_sink_name)
        static_cast<Found*>(userdata)->default_sink = i->default_sink_name;
}

void on_sink(pa_context*, const pa_sink_info* i, int eol, void* userdata) {
    if (eol == 0 && i) static_cast<Found*>(userdata)->module = i->owner_module;
}

void on_done(pa_context*, int, void*) {}

// A request that never finishes gives up after a bounded number of iterations.
void finish(pa_mainloop* ml, pa_operation* op) {
    if (!op) return;
    for (int i = 0; i < kRequestIterations && pa_operation_get_state(op) == PA_OPERATION_RUNNING;
         ++i) {
        if (pa_mainloop_iterate(ml, 1, nullptr) < 0) break;
    }
    pa_operation_unref(op);
}

}  // namespace

// Connects, asks for the default sink and our sink's module, then undoes both. The loop turns only
// inside this call, so nothing here needs a lock or a signal.
bool rescue(const std::string& device) {
    pa_mainloop* ml = pa_mainloop_new();
    if (!ml) return false;
    pa_context* c = pa_context_new(pa_mainloop_get_api(ml), "Orvalune guard");
    bool ok = false;
    // Without autospawn a server that has gone stays gone: there is nothing to hand back then.
    if (c && pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        for (int i = 0; i < kConnectIterations && connecting(c); ++i)
            if (pa_mainloop_iterate(ml, 1, nullptr) < 0) break;
        if (pa_context_get_state(c) == PA_CONTEXT_READY) {
            Found f;
            finish(ml, pa_context_get_server_info(c, on_info, &f));
            finish(ml, pa_context_get_sink_info_by_name(c, kSinkName, on_sink, &f));
            // A default that is no longer our sink is someone's newer choice and stays. The device
            // takes over before the module goes, while our sink still exists.
            if (f.default_sink == kSinkName && !device.empty())
                finish(ml, pa_context_set_default_sink(c, device.c_str(), on_done, nullptr));
            if (f.module != PA_INVALID_INDEX)
                finish(ml, pa_context_unload_module(c, f.module, on_done, nullptr));
            // True means the server was reached; refused or unfinished requests do not change it.
            ok = true;
        }
        pa_context_disconnect(c);
    }
    if (c) pa_context_unref(c);
    pa_mainloop_free(ml);
    return ok;
}

}  // namespace audio
