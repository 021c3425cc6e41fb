// The save dialog and the settings panel come later. Until then the dialog never opens and the
// panel draws nothing, but the panel's area still takes its presses, so that nothing behind it
// reacts.
#include "ui/internal/panels.h"
#include "ui/internal/state.h"

namespace ui {

void open_save() {
    close_popup();
}

// Storing the preset comes with the dialog.
void commit_save() {
    close_save();
}

void close_save() {
    if (g_save.open) g_dirty = true;
    g_save.open = false;
}

void draw_save(float, float) {}

int settings_hit(float x, float y) {
    return inside(L.set_panel, x, y) ? 23 : 0;
}

void settings_press(int) {}

void draw_settings(float, float) {}

}  // namespace ui
