/*
 * Writes the command line's wishes into the loaded settings, where the engine and the interface
 * pick them up later. The order matters: the view is settled before the size, because the size
 * goes to whichever window is then current. Unusable values leave the stored ones in place.
 */
#include "app/internal/overrides.h"

#include <cstdio>

#include "fx/params.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace overrides {

void apply(const cmdline::Args& args, Settings& s) {
    // The stored active flag is the last run's; the start follows the user's start setting.
    s.active = s.active_on_start && !cmdline::has(args, "--off");
    if (cmdline::has(args, "--compact")) s.compact = true;
    if (cmdline::has(args, "--collapsed")) s.collapsed = true;
    if (cmdline::has(args, "--settings")) {
        // Wins over --compact, which was handled above.
        s.compact = false;
        ui::open_settings_at_start();
    }
    if (cmdline::has(args, "--size")) {
        const std::string v = cmdline::value(args, "--size");
        int w = 0, h = 0;
        // "800x600" gives 800 and 600; "800" alone or "0x600" is ignored.
        if (std::sscanf(v.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            if (s.compact) {
                s.mini_w = w;
                s.mini_h = h;
                s.mini_x = -1;
                s.mini_y = -1;
            } else {
                s.win_w = w;
                s.win_h = h;
                s.win_x = -1;
                s.win_y = -1;
            }
        }
    }
    if (cmdline::has(args, "--theme")) {
        const std::string v = cmdline::value(args, "--theme");
        if (v == "dark" || v == "light") {
            s.theme = v;
            // The theme was already set from the stored settings, so a change has to be passed on
            // again.
            theme::set_dark(v == "dark");
        }
    }
    if (cmdline::has(args, "--preset")) {
        const std::string v = cmdline::value(args, "--preset");
        // "hall" is looked up as "preset_hall" and remembered as "b:preset_hall"; a negative index
        // means there is no such preset.
        const int i = v.empty() ? -1 : fx::find_preset("preset_" + v);
        if (i >= 0) {
            s.preset = "b:preset_" + v;
            s.params = fx::presets()[static_cast<std::size_t>(i)].params;
        }
    }
}

}  // namespace overrides
