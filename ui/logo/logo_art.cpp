#include "ui/logo/logo_art.h"

#include <cmath>

namespace logo {
namespace {

constexpr double kPi = 3.14159265358979323846;

void rounded_square(cairo_t* cr, double x, double y, double s, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + s - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + s - r, y + s - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + s - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

}  // namespace

// Drawn on a 128-unit grid and scaled, so every size shows the same picture.
void draw(cairo_t* cr, double size) {
    cairo_save(cr);
    cairo_scale(cr, size / 128.0, size / 128.0);

    // Tile: violet to blue, the window's accent and the right channel's colour.
    rounded_square(cr, 4, 4, 120, 28);
    cairo_pattern_t* bg = cairo_pattern_create_linear(4, 4, 124, 124);
    cairo_pattern_add_color_stop_rgb(bg, 0.0, 0x8a / 255.0, 0x4f / 255.0, 0xf0 / 255.0);
    cairo_pattern_add_color_stop_rgb(bg, 1.0, 0x12 / 255.0, 0x9c / 255.0, 0xe8 / 255.0);
    cairo_set_source(cr, bg);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(bg);
    // A soft sheen over the upper half keeps the tile from looking flat at large sizes.
    cairo_pattern_t* sheen = cairo_pattern_create_linear(0, 4, 0, 70);
    cairo_pattern_add_color_stop_rgba(sheen, 0.0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(sheen, 1.0, 1, 1, 1, 0.0);
    cairo_set_source(cr, sheen);
    cairo_fill(cr);
    cairo_pattern_destroy(sheen);

    // The ring: a speaker's cone seen from the front.
    cairo_set_line_width(cr, 9);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_arc(cr, 64, 64, 38, 0, 2 * kPi);
    cairo_stroke(cr);

    // A wave running through it, bolder where it crosses the middle.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, 8);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int i = 0; i <= 96; ++i) {
        const double x = 20 + 88.0 * i / 96;
        const double env = std::sin(kPi * i / 96);
        const double y = 64 - 22 * env * std::sin(2 * kPi * 1.5 * i / 96);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace logo
