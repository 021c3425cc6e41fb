#include "ui/internal/panels.h"

namespace ui {

void draw_status_note(float, float) {}
bool status_note_present() {
    return false;
}
void status_note_action() {}

}  // namespace ui
