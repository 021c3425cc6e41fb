// The interface as the window module and the entry function see it: lifecycle, the per-frame
// tick, drawing of the two cached layers, the live parts' geometry and painters, and input in
// logical units. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gfx.h"

struct Settings;

namespace ui {

enum class Key { Escape = 0, Enter = 1, Backspace = 2 };

// View scale (logical units to window pixels) and the logical size it gives.
struct View {
    float scale = 1, w = 0, h = 0;
};

struct TitleView {
    bool visible = false;
    float x = 0, y = 0, h = 0;
    float font_size = 20;
    std::vector<std::string> chars;  // one UTF-8 code point each
    std::vector<float> offsets;
    std::vector<float> advances;  // at least 1
};

struct StripMeter {
    gfx::Rect rect;
    int module = 0;
};

struct BarView {
    gfx::Rect meter;
    gfx::Rect glass;
    gfx::Rect scope;
    bool glass_on = false;
    std::vector<StripMeter> strips;
};

// Lengths in logical units, each a whole number of device pixels.
struct SegmentGeom {
    float col_w = 0, gap = 0, seg_h = 0, pitch = 0;
    int count = 0;
};

// Lifecycle.
void init(Settings* s, bool autostart);
void shutdown();
void open_settings_at_start();
void set_crash_report(const std::string& text);

// Per frame: true while something on screen still moves.
bool on_frame();
// Finishes a glide, stores the window geometry and saves the settings.
void persist();

void reference_size(int* w, int* h);
View view_for(int w, int h);
void set_pixel_scale(float px);
bool take_dirty();
// After take_dirty said no: the parts of the picture that changed (logical units), at most max
// of them into parts; only they need drawing again in both layers. 0 when nothing changed, -1
// when more than max did (then everything is drawn again).
int take_damage(gfx::Rect* parts, int max);

// Into the current drawing context, in logical units.
void draw_base(int w, int h);
bool draw_overlay(int w, int h);

// Live parts.
// Rebuilt only when the title's place or the pixel scale changes.
const TitleView& title_view();
BarView bar_view();
SegmentGeom meter_geom(float w, float h);
SegmentGeom strip_meter_geom(float w, float h);
void meter_segments(int count, int lit[2], int peak[2]);
void strip_segments(int module, int count, int* lit, int* peak);
void paint_meters(int variant, float w, float h);
void paint_strip_meter(int variant, int module, float w, float h);
void paint_glass(float w, float h);
void paint_glyph(const char* text, float size, float w, float h);
void paint_logo(int size);
std::uint32_t title_color(int index, int count, double t);

// Oscilloscope.
int scope_channels();
std::uint32_t scope_color(int channel_index);
// Fills n columns; returns the live flag, the last column's sample count through last_count.
bool scope_data(int channel_index, int n, float* lo, float* hi, float* mid, int* last_count);
void paint_scope(int channel_index, float w, float h);

// Input, in logical units.
void on_mouse_down(float x, float y);
void on_mouse_up();
void on_mouse_move(float x, float y);
void on_mouse_leave();
// dir -1 for a notch away from the user, +1 towards.
void on_wheel(float x, float y, int dir);
void on_double_click(float x, float y);
void on_key(Key key);
void on_text(const char* utf8);
// 0 arrow, 1 hand, 2 move, 3 hand while dragging.
int cursor_at(float x, float y);

}  // namespace ui
