// Preloaded into the engine probe to stand for a move that the server acknowledged and then lost:
// the first ORVL_TEST_LOSE_MOVES moves of the process are sent for a sink that does not exist, so
// the server answers them and the stream stays where it was.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <atomic>
#include <cstdlib>

extern "C" pa_operation* pa_context_move_sink_input_by_index(pa_context* c, uint32_t idx,
                                                             uint32_t sink_idx,
                                                             pa_context_success_cb_t cb,
                                                             void* userdata) {
    using Fn = pa_operation* (*)(pa_context*, uint32_t, uint32_t, pa_context_success_cb_t, void*);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pa_context_move_sink_input_by_index"));
    static std::atomic<int> lost{0};
    const char* lose = std::getenv("ORVL_TEST_LOSE_MOVES");
    if (lose && lost.fetch_add(1) < std::atoi(lose)) sink_idx = 999999;
    return real(c, idx, sink_idx, cb, userdata);
}
