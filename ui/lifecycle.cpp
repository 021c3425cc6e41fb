// Start and end of the interface and the few flags the window module sets or reads.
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
    return d;
}

void set_pixel_scale(float px) {
    g_px = px > 0 ? px : 1.0f;
}

}  // namespace ui
