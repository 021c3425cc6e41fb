// Which control lies under a point, and the pointer shape it asks for.
#include "ui/internal/input.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Turns a point into a control code by testing the layout's rectangles from the front layer back:
// popup, crash box, save dialog, note, then the compact, settings or full view. Presses, drags and
// the pointer shape all work from these codes, so a number changed here must change in the input
// code too.
constexpr int kOutputStrip = 8;

bool in_knob(const float (&k)[3], float x, float y) {
    if (!(k[2] > 0)) return false;
    const float dx = x - k[0], dy = y - k[1], r = k[2] + 8;
    return dx * dx + dy * dy <= r * r;
}

// A strip's code is 100 + 5 * strip + part: part 0 is the switch or limiter, 1 and 2 the knobs, 3
// and 4 the faders. The second knob of strip 3 gives 100 + 15 + 2 = 117, which drag_to splits
// again with / 5 and % 5.
int strip_hit(float x, float y) {
    for (int i = 0; i <= kOutputStrip; ++i) {
        const StripRects& s = L.strip[i];
        if (!inside(s.body, x, y)) continue;
        const int base = 100 + 5 * i;
        const bool module = i < kOutputStrip;
        if (module && y < s.switch_box.y + s.switch_box.h + 4) return base;
        if (in_knob(s.knob[0], x, y)) return base + 1;
        if (module && in_knob(s.knob[1], x, y)) return base + 2;
        if (!module && inside(L.limiter, x, y)) return base;
        if (inside(s.fader, x, y)) return base + 3;
        if (!module && inside(s.fader2, x, y)) return base + 4;
    }
    return 0;
}

int compact_hit(float x, float y) {
    if (L.c_close.w > 0 && inside(L.c_close, x, y)) return 32;
    if (inside(L.c_full, x, y)) return 10;
    if (inside(L.c_mute, x, y)) return 31;
    if (inside(L.c_power, x, y)) return 11;
    // The rest of the compact view gives 12, never 0; a double click there returns to the full
    // view.
    return 12;
}

int full_hit(float x, float y) {
    const bool on = S != nullptr && S->active;
    if (inside(L.power, x, y)) return 1;
    if (on && inside(L.preset, x, y)) return 2;
    if (on && inside(L.save, x, y)) return 25;
    if (inside(L.compact, x, y)) return 3;
    if (inside(L.collapse, x, y)) return 30;
    if (inside(L.mute, x, y)) return 31;
    if (inside(L.settings, x, y)) return 4;
    for (int c = 0; c < 3; ++c)
        if (inside(L.channel[c], x, y)) return 7 + c;
    if (collapsed_view()) return 0;
    if (inside(L.device, x, y)) return 6;
    // While inactive, the strips and the all-off button cannot be hit.
    if (!on) return 0;
    if (inside(L.all_off, x, y)) return 5;
    return strip_hit(x, y);
}

}  // namespace

int hit(float x, float y) {
    if (g_popup.open) return 24;
    if (g_crash.open && !compact_view()) {
        if (inside(g_crash.send_button, x, y)) return 33;
        if (inside(g_crash.discard_button, x, y)) return 34;
        return 35;
    }
    if (g_save.open) {
        if (inside(g_save.save_button, x, y)) return 27;
        if (inside(g_save.cancel_button, x, y)) return 28;
        if (inside(g_save.field, x, y)) return 26;
        if (inside(g_save.box, x, y)) return 29;
        // Outside the box counts as 0, which on_mouse_down takes as cancel.
        return 0;
    }
    if (g_note_click.w > 0 && inside(g_note_click, x, y)) return 37;
    if (compact_view()) return compact_hit(x, y);
    if (g_settings_open) {
        const int code = settings_hit(x, y);
        if (code != 0) return code;
        return inside(L.set_panel, x, y) ? 23 : 0;
    }
    return full_hit(x, y);
}

int cursor_at(float x, float y) {
    // A drag keeps its shape even when the pointer leaves the control.
    if (g_drag != 0) return 3;
    if (g_popup.open) return inside(g_popup.box, x, y) ? 1 : 0;
    const int code = hit(x, y);
    if (code == 12) return 2;
    if (code == 0 || code == 23) return 0;
    return 1;
}

}  // namespace ui
