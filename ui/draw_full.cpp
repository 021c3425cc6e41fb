#include "ui/internal/draw.h"

namespace ui {

void draw_full() {}

}  // namespace ui
