// The static picture: the full and compact views, the strips, the faders and the small widgets
// they are made of. Logical units, into the drawing layer's current target.
#pragma once

#include <cstdint>
#include <string>

#include "gfx/gfx.h"

namespace ui {

enum class FaderPart { Track = 0, Cap = 1 };

void draw_full();
void draw_compact(float w, float h);
void draw_strip(int i);
// which: 0 the strip's fader (output strip: level), 1 the output strip's effects amount.
void draw_fader(int strip, int which, bool hover, bool active, FaderPart part);
std::string fader_text(int strip, int which);

void button_bg(const gfx::Rect& r, bool hover);
void mute_button(const gfx::Rect& r, bool hover);
void screw(float x, float y, float angle);
void icon_corners(float cx, float cy, bool inward, std::uint32_t color);
std::string ellipsize(const std::string& text, float size, float max_width, bool bold);
void text_fit(const gfx::Rect& r, const std::string& text, float size, float min_size,
              std::uint32_t color, gfx::Align align, bool bold);

}  // namespace ui
