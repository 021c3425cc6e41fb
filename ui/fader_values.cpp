#include "ui/internal/input.h"
#include "ui/internal/state.h"

namespace ui {

float fader_get(int, int) {
    return 0;
}
void fader_set(int, int, float) {}
void drag_to(float) {}
void apply_params() {}

}  // namespace ui
