#include "ui/internal/panels.h"

namespace ui {

void open_devices() {}
void open_languages() {}

}  // namespace ui
