// Where every control of the current view lies, and the switches between the views.
#pragma once

namespace ui {

// Fills the full-view entries of L for a logical size.
void layout_full(int w, int h);
// Fills the compact-view entries of L for a logical size.
void layout_compact(float w, float h);
void set_compact(bool compact);
void toggle_collapse();

}  // namespace ui
