// The top layer over the cached picture: fader caps, notes, the value bubble, the panel, the
// dialog, the popup and the crash note, in that order from bottom to top.
#include "ui/internal/draw.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

constexpr int kOutput = 8;

int fader_code(int strip, int which) {
    return 100 + 5 * strip + (which == 1 ? 4 : 3);
}

void draw_caps() {
    for (int s = 0; s <= kOutput; ++s) {
        const int code = fader_code(s, 0);
        draw_fader(s, 0, g_hover == code, g_drag == code, FaderPart::Cap);
    }
    const int amount = fader_code(kOutput, 1);
    draw_fader(kOutput, 1, g_hover == amount, g_drag == amount, FaderPart::Cap);
}

}  // namespace

bool draw_overlay(int w, int h) {
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    const bool compact = compact_view();
    const bool caps = S != nullptr && !compact && !collapsed_view();
    const bool note = status_note_present();
    const bool bubble = bubble_present();
    const bool settings = g_settings_open && !compact;
    const bool save = g_save.open && !compact;
    const bool popup = g_popup.open;
    // In the compact view the note waits until the normal view is back.
    const bool crash = g_crash.open && !compact;
    if (!note) g_note_click = {};
    if (!(caps || note || bubble || settings || save || popup || crash)) return false;
    if (!gfx::begin()) {
        g_note_click = {};
        return false;
    }
    if (caps) draw_caps();
    if (note) draw_status_note(fw, fh);
    if (bubble) draw_bubble();
    if (settings) draw_settings(fw, fh);
    if (save) draw_save(fw, fh);
    if (popup) draw_popup(fw, fh);
    if (crash) draw_crash(fw, fh);
    gfx::end();
    return true;
}

}  // namespace ui
