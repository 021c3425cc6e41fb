/*
 * Reaches straight into the engine core's globals and the scope ring. Status, devices and restore
 * hint are guarded by g_mtx, the parameters by g_params_mtx; both getters copy their value while
 * the lock is still held, so callers get a consistent snapshot.
 */
#include "tests/audio/engine_state.h"

#include <mutex>
#include <utility>

#include "audio/internal/core.h"
#include "audio/internal/tap.h"

namespace engine_state {

void set_status(const audio::Status& status) {
    std::lock_guard<std::mutex> lock(audio::core::g_mtx);
    audio::core::g_status = status;
}

void set_devices(std::vector<audio::Device> list) {
    std::lock_guard<std::mutex> lock(audio::core::g_mtx);
    audio::core::g_devices = std::move(list);
}

void push_scope(const float* frames, int count) {
    audio::tap_ring::push(frames, count);
}

fx::Params params() {
    std::lock_guard<std::mutex> lock(audio::core::g_params_mtx);
    return audio::core::g_params;
}

std::string restore_hint() {
    std::lock_guard<std::mutex> lock(audio::core::g_mtx);
    return audio::core::g_restore_hint;
}

}  // namespace engine_state
