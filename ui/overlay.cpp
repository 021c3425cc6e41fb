#include "ui/ui.h"

namespace ui {

bool draw_overlay(int, int) {
    return false;
}

}  // namespace ui
