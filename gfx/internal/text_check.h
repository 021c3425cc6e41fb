// Optional diagnostic: with ORVL_TEXTCHECK naming a file, texts cut by their clip area, texts
// overlapping each other or a symbol, and texts shortened with an ellipsis are appended to it.
#pragma once

#include <string>

#include "gfx/gfx.h"

namespace gfx::check {

struct Ink {
    double x0, y0, x1, y1;
    std::string text;
};

// Opens the output on first use; false for the rest of the process if it cannot be had.
bool on();
// One ink rectangle drawn inside clip.
void record(double x, double y, double w, double h, const Rect& clip, const char* text);
// Forgets the inks of the previous frame.
void new_frame();

}  // namespace gfx::check
