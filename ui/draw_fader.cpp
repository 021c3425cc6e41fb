#include "ui/internal/draw.h"

namespace ui {

void draw_fader(int, int, bool, bool, FaderPart) {}
std::string fader_text(int, int) {
    return {};
}

}  // namespace ui
