/*
 * Builds cairo paths for rectangles, circles, lines, arcs and areas and paints them on the current
 * frame's target, doing nothing when there is none. The shape functions start a new path, so that
 * no leftover one is painted along, and end in a solid fill, fill_vgrad or stroke_with. Colours
 * and line settings persist on the context, which is why each shape sets its own before painting.
 * push_clip and pop_clip nest through cairo's stack of saved states.
 */
#include <algorithm>
#include <cmath>

#include "gfx/gfx.h"
#include "gfx/internal/state.h"

namespace gfx {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Leaves the path on cr for the caller to fill or stroke. A 40 by 10 rect with radius 8 gets 5,
// which turns its short ends into half circles.
void round_rect_path(cairo_t* cr, double x, double y, double w, double h, double radius) {
    const double r = std::min({radius, w / 2, h / 2});
    cairo_new_path(cr);
    // Zero, negative and NaN radii all end up here.
    if (!(r > 0)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // cairo_arc draws a straight line from the current point to the start of its arc, so the four
    // corners bring the edges with them. y points down, so angles grow clockwise and -kPi / 2 is
    // the top.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Fills the path already on cr. Parts of it above y0 or below y1 take the nearer end colour, as
// cairo pads gradients by default.
void fill_vgrad(cairo_t* cr, double y0, double y1, std::uint32_t top, std::uint32_t bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    state::add_stops(p, top, bottom);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this only gives up the one from its
    // creation.
    cairo_pattern_destroy(p);
}

void stroke_with(cairo_t* cr, std::uint32_t color, float width, cairo_line_cap_t cap,
                 cairo_line_join_t join) {
    state::set_source(cr, color);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, cap);
    cairo_set_line_join(cr, join);
    cairo_stroke(cr);
}

}  // namespace

void clear(std::uint32_t color) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    cairo_save(cr);
    // Without this, a clip in force would limit the painting; the restore below brings it back.
    cairo_reset_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    state::set_source(cr, color);
    cairo_paint(cr);
    cairo_restore(cr);
}

void fill_rect(const Rect& r, std::uint32_t color) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    state::set_source(cr, color);
    cairo_fill(cr);
}

void fill_round_rect(const Rect& r, float radius, std::uint32_t color) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    round_rect_path(cr, r.x, r.y, r.w, r.h, radius);
    state::set_source(cr, color);
    cairo_fill(cr);
}

void stroke_round_rect(const Rect& r, float radius, std::uint32_t color, float width) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    const double in = width / 2.0;
    round_rect_path(cr, r.x + in, r.y + in, r.w - 2 * in, r.h - 2 * in, radius);
    stroke_with(cr, color, width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
}

void fill_rect_vgrad(const Rect& r, std::uint32_t top, std::uint32_t bottom) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    fill_vgrad(cr, r.y, r.y + r.h, top, bottom);
}

void fill_round_rect_vgrad(const Rect& r, float radius, std::uint32_t top, std::uint32_t bottom) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    round_rect_path(cr, r.x, r.y, r.w, r.h, radius);
    fill_vgrad(cr, r.y, r.y + r.h, top, bottom);
}

void fill_circle(float cx, float cy, float radius, std::uint32_t color) {
    cairo_t* cr = state::target();
    // The negated comparison turns away a NaN radius too.
    if (cr == nullptr || !(radius > 0)) return;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    state::set_source(cr, color);
    cairo_fill(cr);
}

void stroke_circle(float cx, float cy, float radius, std::uint32_t color, float width) {
    cairo_t* cr = state::target();
    if (cr == nullptr || !(radius > 0)) return;
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    stroke_with(cr, color, width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
}

void line(float x0, float y0, float x1, float y1, std::uint32_t color, float width) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    stroke_with(cr, color, width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
}

void polyline(const float* points, int count, std::uint32_t color, float width) {
    cairo_t* cr = state::target();
    if (cr == nullptr || points == nullptr || count < 2) return;
    cairo_new_path(cr);
    cairo_move_to(cr, points[0], points[1]);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[2 * i], points[2 * i + 1]);
    stroke_with(cr, color, width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
}

void fill_under(const float* points, int count, float base_y, std::uint32_t top,
                std::uint32_t bottom) {
    cairo_t* cr = state::target();
    if (cr == nullptr || points == nullptr || count < 2) return;
    float min_y = points[1];
    cairo_new_path(cr);
    // The outline rises from the base to the first point, follows the polyline and drops back to
    // the base below the last one. Points at y 30, 12 and 20 over a base of 50 put the top colour
    // at 12 and the bottom colour at 50.
    cairo_move_to(cr, points[0], base_y);
    for (int i = 0; i < count; ++i) {
        cairo_line_to(cr, points[2 * i], points[2 * i + 1]);
        min_y = std::min(min_y, points[2 * i + 1]);
    }
    cairo_line_to(cr, points[2 * (count - 1)], base_y);
    cairo_close_path(cr);
    fill_vgrad(cr, min_y, base_y, top, bottom);
}

void fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2,
                   std::uint32_t color) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    state::set_source(cr, color);
    cairo_fill(cr);
}

void stroke_arc(float cx, float cy, float radius, float start, float end, std::uint32_t color,
                float width) {
    cairo_t* cr = state::target();
    // cairo_arc would add full turns to an end smaller than start and draw an arc anyway, so such
    // spans are dropped here.
    if (cr == nullptr || !(radius > 0) || !(end > start)) return;
    cairo_new_path(cr);
    if (end - start >= 360.0f) {
        cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
        cairo_close_path(cr);  // a ring: no caps
        stroke_with(cr, color, width, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_MITER);
        return;
    }
    // 0 degrees is 12 o'clock, clockwise; cairo counts from 3 o'clock.
    const double a0 = (start - 90.0) * kPi / 180.0;
    // The quarter from 0 to 90 degrees becomes -kPi / 2 to 0, the upper right one.
    const double a1 = (end - 90.0) * kPi / 180.0;
    cairo_arc(cr, cx, cy, radius, a0, a1);
    stroke_with(cr, color, width, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND);
}

void push_clip(const Rect& r) {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    // Undone by pop_clip, together with any colour, line setting or transform changed in between.
    // The new clip is intersected with the one in force, so an inner clip can't reach outside an
    // outer one.
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_clip(cr);
}

// Needs the same target as the matching push_clip: a push made without a target saved nothing, and
// cairo treats a restore without a save as an error.
void pop_clip() {
    cairo_t* cr = state::target();
    if (cr == nullptr) return;
    cairo_restore(cr);
}

}  // namespace gfx
