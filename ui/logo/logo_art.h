// The product logo as vector art, drawn at any size; the build renders the window icon and the
// embedded image from it.
#pragma once

#include <cairo.h>

namespace logo {

// Fills {0, 0, size, size} of cr with the logo (transparent outside its rounded square).
void draw(cairo_t* cr, double size);

}  // namespace logo
