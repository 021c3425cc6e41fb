#include "ui/internal/draw.h"

namespace ui {

void button_bg(const gfx::Rect&, bool) {}
void mute_button(const gfx::Rect&, bool) {}
void screw(float, float, float) {}
void icon_corners(float, float, bool, std::uint32_t) {}
std::string ellipsize(const std::string& text, float, float, bool) {
    return text;
}
void text_fit(const gfx::Rect&, const std::string&, float, float, std::uint32_t, gfx::Align, bool) {
}

}  // namespace ui
