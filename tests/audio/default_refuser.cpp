// Preloaded into the engine probe to make a server that refuses or drops requests for the default
// device, on a real server. A refused request is sent for a sink that does not exist, so the
// server answers it and the default stays as it was:
//   ORVL_TEST_REFUSE_DEFAULT=NAME  every request for that sink (a restricted environment);
//   ORVL_TEST_DROP_DEFAULTS=N      the N requests after the first one (PipeWire dropping requests
//                                  for a while after another client's change);
//   ORVL_TEST_REFUSE_FIRST=N       the first N requests (a server whose session manager is not up
//                                  yet, until the server is restarted).
// ORVL_TEST_STALE_DEFAULT=1 makes the first connection that asks for the server info keep seeing
// the default of its first answer, as a connection of PipeWire's PulseAudio service that missed
// the change; other connections see the real one.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" pa_operation* pa_context_set_default_sink(pa_context* c, const char* name,
                                                     pa_context_success_cb_t cb, void* userdata) {
    using Fn = pa_operation* (*)(pa_context*, const char*, pa_context_success_cb_t, void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pa_context_set_default_sink"));
    static std::atomic<int> seen{0};
    const int n = seen.fetch_add(1);
    const char* refused = std::getenv("ORVL_TEST_REFUSE_DEFAULT");
    const char* drops = std::getenv("ORVL_TEST_DROP_DEFAULTS");
    const char* first = std::getenv("ORVL_TEST_REFUSE_FIRST");
    if ((refused && name && std::strcmp(refused, name) == 0) ||
        (drops && n >= 1 && n <= std::atoi(drops)) || (first && n < std::atoi(first)))
        name = "orvl-refused-default";
    return real(c, name, cb, userdata);
}

namespace {

pa_context* g_frozen_ctx = nullptr;
bool g_frozen_set = false;
std::string g_frozen;

// Requests in flight on the frozen connection; answered in order, so a small ring suffices.
struct Hop {
    pa_server_info_cb_t cb;
    void* userdata;
};
Hop g_hops[64];
unsigned g_hop_next = 0;

void frozen_info(pa_context* c, const pa_server_info* i, void* userdata) {
    const Hop* h = static_cast<const Hop*>(userdata);
    if (!i) return h->cb(c, i, h->userdata);
    if (!g_frozen_set) {
        g_frozen = i->default_sink_name ? i->default_sink_name : "";
        g_frozen_set = true;
    }
    pa_server_info stale = *i;
    stale.default_sink_name = g_frozen.c_str();
    h->cb(c, &stale, h->userdata);
}

}  // namespace

extern "C" pa_operation* pa_context_get_server_info(pa_context* c, pa_server_info_cb_t cb,
                                                    void* userdata) {
    using Fn = pa_operation* (*)(pa_context*, pa_server_info_cb_t, void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pa_context_get_server_info"));
    if (!std::getenv("ORVL_TEST_STALE_DEFAULT") || !cb) return real(c, cb, userdata);
    if (!g_frozen_ctx) g_frozen_ctx = c;
    if (c != g_frozen_ctx) return real(c, cb, userdata);
    Hop* h = &g_hops[g_hop_next++ % 64];
    *h = {cb, userdata};
    return real(c, frozen_info, h);
}
