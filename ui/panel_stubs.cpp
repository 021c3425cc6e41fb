#include "ui/internal/panels.h"

namespace ui {

void open_save() {}
void commit_save() {}
void close_save() {}
void draw_save(float, float) {}
int settings_hit(float, float) {
    return 0;
}
void settings_press(int) {}
void draw_settings(float, float) {}

}  // namespace ui
