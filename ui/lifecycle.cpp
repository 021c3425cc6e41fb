// Start and end of the interface and the few flags the window module sets or reads.
#include <algorithm>

#include "audio/engine.h"
#include "platform/platform.h"
#include "support/autostart.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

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
    if (d) g_damaged = false;
    return d;
}

bool take_damage(gfx::Rect* r) {
    const bool d = g_damaged;
    if (d) *r = g_damage;
    g_damaged = false;
    return d;
}

void damage(const gfx::Rect& r) {
    if (!(r.w > 0) || !(r.h > 0)) return;
    if (!g_damaged) {
        g_damage = r;
        g_damaged = true;
        return;
    }
    const float x0 = std::min(g_damage.x, r.x), y0 = std::min(g_damage.y, r.y);
    const float x1 = std::max(g_damage.x + g_damage.w, r.x + r.w);
    const float y1 = std::max(g_damage.y + g_damage.h, r.y + r.h);
    g_damage = {x0, y0, x1 - x0, y1 - y0};
}

void set_pixel_scale(float px) {
    g_px = px > 0 ? px : 1.0f;
}

}  // namespace ui
