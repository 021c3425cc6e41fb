#include "ui/internal/draw.h"

namespace ui {

void draw_compact(float, float) {}

}  // namespace ui
