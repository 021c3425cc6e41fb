// A context on its way to the server: the engine's connection and the watchdog's wait while this
// holds, each on its own main loop.
#pragma once

#include <pulse/context.h>

namespace audio {

inline bool connecting(pa_context* c) {
    pa_context_state_t st = pa_context_get_state(c);
    return st == PA_CONTEXT_UNCONNECTED || st == PA_CONTEXT_CONNECTING ||
           st == PA_CONTEXT_AUTHORIZING || st == PA_CONTEXT_SETTING_NAME;
}

}  // namespace audio
