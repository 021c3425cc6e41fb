/*
 * Defines the state that the interface's drawing, input and menu code share, and sets the time at
 * which changed settings are due to be saved.
 */
#include "ui/internal/state.h"

#include "platform/platform.h"

namespace ui {

Settings* S = nullptr;
Layout L;
float g_px = 1.0f;
bool g_dirty = true;
gfx::Rect g_damage[kDamageParts];
int g_damaged = 0;
int g_hover = 0;
int g_drag = 0;
bool g_settings_open = false;
bool g_autostart = false;
bool g_settings_at_start = false;
std::uint64_t g_save_at = 0;
std::uint64_t g_last_frame = 0;
std::uint64_t g_lim_seen = 0;

Glide g_glide;
bool g_caret_on = true;
audio::Status g_status;
float g_scope_l[kScopeFrames] = {};
float g_scope_r[kScopeFrames] = {};
std::uint64_t g_serial = 0;
// Starts at the last full window, so the window ends exactly at the end of the buffer.
int g_scope_start = kScopeFrames - kScopeWindow;
float g_scope_gain = 1.0f;
bool g_scope_live = false;
analyzer::PeakMeter g_meter_l, g_meter_r;
analyzer::PeakMeter g_strip_meter[fx::kModuleCount];
std::uint64_t g_lim_until = 0;
bool g_lim_lit = false;

float g_drag_y0 = 0;
float g_drag_v0 = 0;
float g_drag_dy = 0;

Popup g_popup;
float g_popup_x = 0;
SaveDialog g_save;
CrashNote g_crash;
gfx::Rect g_note_click;

// Each call moves the due time to 1200 ms from now, so a quick series of changes shares one
// deadline.
void schedule_save() {
    g_save_at = platform::ticks_ms() + 1200;
}

}  // namespace ui
