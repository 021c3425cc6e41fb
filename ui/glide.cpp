#include "ui/internal/frame_steps.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"

namespace ui {

void glide_to(const fx::Params&) {}
void stop_glide() {}
bool glide_step(std::uint64_t) {
    return false;
}

}  // namespace ui
