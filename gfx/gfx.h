// Shapes, gradients, images and text over cairo and pango, and text measuring for layout.
// Colours are 0xAARRGGBB. Drawing goes to the target set with set_context and is a no-op without
// one; measuring works whenever init succeeded. Interface thread only.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace gfx {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0;
};

enum class Align { Left = 0, Center = 1, Right = 2 };

bool init();
void shutdown();
// A non-null target starts a new frame for the text check.
void set_context(cairo_t* cr);
bool begin();
void end();
// Whether anything drawn inside r (logical units) can show: false only when the target is clipped
// to an area that r misses, so that a picture redrawn in part skips what lies outside.
bool visible(const Rect& r);
void resize(int width, int height);

// Replaces every pixel, alpha included.
void clear(std::uint32_t color);
void fill_rect(const Rect& r, std::uint32_t color);
// The radius is clamped to half the shorter side; 0 gives a plain rectangle.
void fill_round_rect(const Rect& r, float radius, std::uint32_t color);
// The line lies inside r.
void stroke_round_rect(const Rect& r, float radius, std::uint32_t color, float width);
void fill_rect_vgrad(const Rect& r, std::uint32_t top, std::uint32_t bottom);
void fill_round_rect_vgrad(const Rect& r, float radius, std::uint32_t top, std::uint32_t bottom);
void fill_circle(float cx, float cy, float radius, std::uint32_t color);
void stroke_circle(float cx, float cy, float radius, std::uint32_t color, float width);
void line(float x0, float y0, float x1, float y1, std::uint32_t color, float width);
// points: count (x, y) pairs.
void polyline(const float* points, int count, std::uint32_t color, float width);
// The area between the polyline and the line y = base_y, shaded from top (at the highest point)
// to bottom (at base_y).
void fill_under(const float* points, int count, float base_y, std::uint32_t top,
                std::uint32_t bottom);
void fill_triangle(float x0, float y0, float x1, float y1, float x2, float y2, std::uint32_t color);
// Degrees clockwise from 12 o'clock; a span of 360 or more is a full ring.
void stroke_arc(float cx, float cy, float radius, float start, float end, std::uint32_t color,
                float width);
// Must be paired.
void push_clip(const Rect& r);
void pop_clip();
// A PNG in memory, decoded once per data address and stretched to fill r.
void image_png(const unsigned char* data, std::size_t length, const Rect& r);

// One line, never wrapped; cut at the rect grown by 2 sideways and by 0.6 * size vertically.
void text(const Rect& r, const char* text, float size, std::uint32_t color,
          Align align = Align::Left, bool bold = false, bool vcenter = true);
// Word-wrapped to r.w, clipped to r; returns the height used.
float text_wrapped(const Rect& r, const char* text, float size, std::uint32_t color,
                   Align align = Align::Left);
float wrapped_height(const char* text, float size, float width);
// Measured on the target when there is one, otherwise measured once and cached.
float text_width(const char* text, float size, bool bold = false);
// Bytes of the longest prefix not wider than max_width, cut at UTF-8 character boundaries.
std::size_t fit_chars(const char* text, float size, float max_width);

// Text check hooks (see gfx/text_check.h).
void note_ellipsized(const char* text);
void occlude(const Rect& r);
void occupy(const Rect& r);

// Diagnostics: entries in the width cache.
std::size_t width_cache_size();

}  // namespace gfx
