#include "ui/internal/draw.h"
#include "ui/ui.h"

namespace ui {

void draw_base(int, int) {}

}  // namespace ui
