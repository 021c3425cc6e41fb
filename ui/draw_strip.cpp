#include "ui/internal/draw.h"

namespace ui {

void draw_strip(int) {}

}  // namespace ui
