#include "ui/internal/panels.h"

namespace ui {

void open_popup(const gfx::Rect&, std::vector<std::string>, int, std::function<void(int)>) {}
void close_popup() {}
void popup_press(float, float) {}
void popup_move(float, float) {}
void popup_wheel(int) {}
void draw_popup(float, float) {}

}  // namespace ui
