// The save dialog comes later. Until then it never opens.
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

}  // namespace ui
