#include "ui/internal/frame_steps.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

bool frame_tick(std::uint64_t) {
    return false;
}
void scope_step(const float*, const float*, float) {}
bool on_frame() {
    return false;
}
void persist() {}

}  // namespace ui
