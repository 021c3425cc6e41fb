/*
 * Asks for the default sink over a short-lived second connection, for comparison with what the
 * main connection shows.
 */
#include "audio/internal/fresh_look.h"

#include <pulse/pulseaudio.h>

#include "audio/internal/collect.h"
#include "audio/internal/connecting.h"
#include "audio/internal/core.h"
#include "audio/internal/server.h"

namespace audio::fresh_look {
namespace {

constexpr int kConnectMs = 2000;

void on_state(pa_context*, void*) {
    pa_threaded_mainloop_signal(core::g_ml, 0);
}

}  // namespace

// Needs the main-loop lock held by another thread than the loop's own. An empty result means that
// the connection failed, timed out after 2000 ms or gave no name, so it never equals a real sink
// name.
std::string default_sink() {
    pa_context* c = pa_context_new(pa_threaded_mainloop_get_api(core::g_ml), core::kAppName);
    if (!c) return "";
    std::string name;
    pa_context_set_state_callback(c, on_state, nullptr);
    if (pa_context_connect(c, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        server::wait_while([c] { return connecting(c); }, kConnectMs);
        if (pa_context_get_state(c) == PA_CONTEXT_READY) collect::default_sink(c, &name);
    }
    pa_context_set_state_callback(c, nullptr, nullptr);
    pa_context_disconnect(c);
    pa_context_unref(c);
    return name;
}

}  // namespace audio::fresh_look
