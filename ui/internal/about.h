// The about column of the settings panel: its texts, the room it needs and its drawing.
#pragma once

#include <string>

namespace ui {

// The build number, with the snap's revision when the environment carries a plausible one.
std::string build_text();
// The translated version line with the version and build_text filled in.
std::string version_line();
// Height of the column's content at column width cw.
float about_height(float cw);
// Draws the column from top down to bottom, centred in {x, cw}; fills the three link rectangles.
void draw_about(float x, float top, float cw, float bottom);

}  // namespace ui
