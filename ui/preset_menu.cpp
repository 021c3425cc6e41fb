#include "ui/internal/panels.h"

namespace ui {

void open_presets() {}

}  // namespace ui
