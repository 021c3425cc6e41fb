// Preloaded into the engine probe to make a restricted environment on a real server: a request
// to make the sink named in ORVL_TEST_REFUSE_DEFAULT the default is sent for a sink that does not
// exist, so the server answers it and the default stays as it was.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <cstdlib>
#include <cstring>

extern "C" pa_operation* pa_context_set_default_sink(pa_context* c, const char* name,
                                                     pa_context_success_cb_t cb, void* userdata) {
    using Fn = pa_operation* (*)(pa_context*, const char*, pa_context_success_cb_t, void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pa_context_set_default_sink"));
    const char* refused = std::getenv("ORVL_TEST_REFUSE_DEFAULT");
    if (refused && name && std::strcmp(refused, name) == 0) name = "orvl-refused-default";
    return real(c, name, cb, userdata);
}
