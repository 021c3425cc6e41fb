// The interface's shared state: the settings pointer, the layout record and what the frame tick,
// the painters, the drawing and the input hand each other. Only for the files of ui/.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyzer/analyzer.h"
#include "audio/engine.h"
#include "fx/params.h"
#include "gfx/gfx.h"
#include "settings/settings.h"

namespace ui {

struct StripRects {
    gfx::Rect body;
    gfx::Rect switch_box;
    float knob[2][3] = {};  // centre x, centre y, radius; the output strip's second is zero
    gfx::Rect fader;        // output strip: the level fader
    float fader_x = 0;
    gfx::Rect fader2;  // output strip only: the effects-amount fader
    float fader2_x = 0;
    gfx::Rect level;
};

struct Layout {
    // Full view.
    gfx::Rect power, preset, save, compact, settings;
    gfx::Rect title;
    gfx::Rect collapse;
    gfx::Rect mute;
    gfx::Rect scope_panel, scope, meter;
    gfx::Rect channel[3];
    gfx::Rect strips_panel, all_off;
    StripRects strip[9];
    float fader_top = 0, fader_bottom = 0;
    gfx::Rect limiter;
    gfx::Rect device_label, device, status;
    // Compact view.
    gfx::Rect c_logo, c_title, c_scope, c_meter, c_power, c_power_label, c_mute, c_full, c_close;
    // Settings panel (filled while it is drawn).
    gfx::Rect set_panel;
    gfx::Rect set_autostart, set_fx_on_start, set_on_top;
    gfx::Rect set_language;
    gfx::Rect set_dark, set_light;
    gfx::Rect set_close;
    gfx::Rect set_mail, set_web, set_linux;
    // The system-wide filter row; always empty here, the engine installs none.
    gfx::Rect set_filter;
};

constexpr int kScopeFrames = 8192;
constexpr int kScopeWindow = 1200;
constexpr float kMeterFloor = -66.0f;

struct Glide {
    bool running = false;
    fx::Params from{};
    fx::Params to{};
    std::uint64_t start = 0;
};

struct Popup {
    bool open = false;
    gfx::Rect anchor;
    std::vector<std::string> items;
    int selected = -1;
    int hover = -1;
    int scroll = 0;
    std::function<void(int)> on_pick;
    std::vector<bool> header;
    std::vector<bool> deletable;
    std::function<void(int)> on_delete;
    gfx::Rect box;
    int rows = 0;
};

struct SaveDialog {
    bool open = false;
    std::string name;
    bool all_selected = false;
    gfx::Rect box, field, save_button, cancel_button;
};

struct CrashNote {
    bool open = false;
    std::string report;
    gfx::Rect box, send_button, discard_button;
};

// Settings and layout.
extern Settings* S;
extern Layout L;
extern float g_px;
extern bool g_dirty;
// A change that needs only these parts of both layers drawn again (logical units); g_dirty wins.
// More parts than there are places join the last one.
constexpr int kDamageParts = 4;
extern gfx::Rect g_damage[kDamageParts];
extern int g_damaged;
void damage(const gfx::Rect& r);
extern int g_hover;
extern int g_drag;
extern bool g_settings_open;
extern bool g_autostart;
extern bool g_settings_at_start;
extern std::uint64_t g_save_at;
extern std::uint64_t g_last_frame;
extern std::uint64_t g_lim_seen;

// Frame tick.
extern Glide g_glide;
extern bool g_caret_on;
extern audio::Status g_status;
extern float g_scope_l[kScopeFrames];
extern float g_scope_r[kScopeFrames];
extern std::uint64_t g_serial;
extern int g_scope_start;
extern float g_scope_gain;
extern bool g_scope_live;
extern analyzer::PeakMeter g_meter_l, g_meter_r;
extern analyzer::PeakMeter g_strip_meter[fx::kModuleCount];
extern std::uint64_t g_lim_until;
extern bool g_lim_lit;

// Drag start values.
extern float g_drag_y0;
extern float g_drag_v0;
extern float g_drag_dy;

// Menus, dialog and notes.
extern Popup g_popup;
extern float g_popup_x;
extern SaveDialog g_save;
extern CrashNote g_crash;
extern gfx::Rect g_note_click;

// A point inside a rectangle: left and top inclusive, right and bottom exclusive.
inline bool inside(const gfx::Rect& r, float x, float y) {
    return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
}
// The settings' compact flag; false before init.
inline bool compact_view() {
    return S != nullptr && S->compact;
}
inline bool collapsed_view() {
    return S != nullptr && !S->compact && S->collapsed;
}
// Saves 1200 ms from now.
void schedule_save();

}  // namespace ui
