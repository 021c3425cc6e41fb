// Start and end of the interface and the few flags the window module sets or reads.
#include <algorithm>

#include "audio/engine.h"
#include "platform/platform.h"
#include "support/autostart.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

// Connects the interface to its settings and keeps the record of what must be redrawn.
// open_settings_at_start has to come before init, which reads its flag and then asks for the
// autostart state afresh. The current limiter count becomes the baseline, and the first picture is
// a full one. After that, damage collects parts until take_dirty or take_damage empties the list.
void init(Settings* s, bool autostart_on) {
    S = s;
    g_autostart = autostart_on;
    g_last_frame = platform::ticks_ms();
    if (g_settings_at_start) {
        g_settings_open = true;
        g_autostart = autostart::enabled();
    }
    g_lim_seen = audio::limiter_blocks();
    g_dirty = true;
}

void shutdown() {}

void open_settings_at_start() {
    g_settings_at_start = true;
}

bool take_dirty() {
    const bool d = g_dirty;
    g_dirty = false;
    if (d) g_damaged = 0;
    return d;
}

int take_damage(gfx::Rect* parts, int max) {
    const int n = std::min(g_damaged, max);
    for (int i = 0; i < n; ++i) parts[i] = g_damage[i];
    // Parts beyond max would be lost: the caller then draws everything.
    const int all = g_damaged;
    g_damaged = 0;
    return all <= max ? n : -1;
}

namespace {

gfx::Rect joined(const gfx::Rect& a, const gfx::Rect& b) {
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool overlap(const gfx::Rect& a, const gfx::Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

// The negated tests also turn away NaN sizes.
void damage(const gfx::Rect& r) {
    if (!(r.w > 0) || !(r.h > 0)) return;
    // Parts that overlap are drawn once, as one.
    gfx::Rect part = r;
    // A joined part is larger and may now touch parts already passed, so the scan restarts; each
    // merge removes one entry, so it ends.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < g_damaged; ++i) {
            if (!overlap(part, g_damage[i])) continue;
            part = joined(part, g_damage[i]);
            g_damage[i] = g_damage[--g_damaged];
            merged = true;
            break;
        }
    }
    if (g_damaged < kDamageParts)
        g_damage[g_damaged++] = part;
    else
        g_damage[kDamageParts - 1] = joined(g_damage[kDamageParts - 1], part);
}

void set_pixel_scale(float px) {
    g_px = px > 0 ? px : 1.0f;
}

}  // namespace ui
