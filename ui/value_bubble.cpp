#include "ui/internal/panels.h"

namespace ui {

void draw_bubble() {}

}  // namespace ui
