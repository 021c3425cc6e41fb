#include "ui/internal/input.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

void on_mouse_down(float, float) {}
void on_mouse_up() {}
void on_mouse_move(float, float) {}
void on_mouse_leave() {}
void on_wheel(float, float, int) {}
void on_double_click(float, float) {}
void on_key(Key) {}
void on_text(const char*) {}

}  // namespace ui
