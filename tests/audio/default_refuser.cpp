// Preloaded into the engine probe to make a server that refuses or drops requests for the default
// device, on a real server. A refused request is sent for a sink that does not exist, so the
// server answers it and the default stays as it was:
//   ORVL_TEST_REFUSE_DEFAULT=NAME  every request for that sink (a restricted environment);
//   ORVL_TEST_DROP_DEFAULTS=N      the N requests after the first one (PipeWire dropping requests
//                                  for a while after another client's change);
//   ORVL_TEST_REFUSE_FIRST=N       the first N requests (a server whose session manager is not up
//                                  yet, until the server is restarted).
#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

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
