// Presses, drags, wheel notches, double clicks and keys turned into changes of the settings, the
// engine and the view.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/engine.h"
#include "fx/params.h"
#include "platform/platform.h"
#include "support/autostart.h"
#include "ui/internal/input.h"
#include "ui/internal/layout.h"
#include "ui/internal/panels.h"
#include "ui/internal/presets.h"
#include "ui/internal/save_dialog.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Pointer handlers let an open popup take the event first, then ask hit() for a code and act on
// it. Strip edits stop a running glide, change S->params and hand the result on through
// apply_params() or drag_to(), which also schedule the save. Between press and release g_drag
// holds the code of the dragged knob or fader, and 0 means no drag.
constexpr int kOutputStrip = 8;
constexpr const char* kCleanPreset = "b:preset_clean";
// The scale runs from -30 to 6 dB, so 0 dB lies 30/36 of the way up, about 0.833.
constexpr float kLevelZero = 30.0f / 36.0f;  // output level fader position of 0 dB

// Nine strips of five parts end at 100 + 5 * 8 + 4 = 144.
bool strip_code(int code) {
    return code >= 100 && code <= 144;
}
int strip_of(int code) {
    return (code - 100) / 5;
}
int part_of(int code) {
    return (code - 100) % 5;
}

// The first call stores the sound and its preset, then glides to a copy with the modules off and
// their mix at 0; the next call glides back. Knobs and output values stay as they were in the
// copy.
void all_off_or_restore() {
    if (S->off_saved) {
        S->preset = S->off_preset;
        S->off_saved = false;
        glide_to(S->off_params);
    } else {
        // In mid-glide S->params holds passing values, so the glide's goal is stored instead.
        S->off_params = g_glide.running ? g_glide.to : S->params;
        S->off_preset = S->preset;
        fx::Params quiet = S->off_params;
        for (fx::Module& m : quiet.modules) {
            m.on = false;
            m.mix = 0;
        }
        // watch_all_off drops the stored state as soon as the preset is another one, so this must
        // be set along with off_saved.
        S->preset = kCleanPreset;
        S->off_saved = true;
        glide_to(quiet);
    }
    schedule_save();
}

void press_strip(int code, float y) {
    // Otherwise the next glide_step would write over the edit.
    stop_glide();
    const int strip = strip_of(code), part = part_of(code);
    fx::Params& p = S->params;
    if (part == 0) {
        if (strip == kOutputStrip)
            p.limiter = !p.limiter;
        else
            p.modules[strip].on = !p.modules[strip].on;
        apply_params();
    } else if (part == 1 || part == 2) {
        g_drag = code;
        g_drag_y0 = y;
        // A knob drag counts from the value and height at the press, so pressing alone changes
        // nothing. Width runs 0 to 2 and is halved: from width 1 (0.5), 50 units up add 50 / 200,
        // giving 0.75, or width 1.5.
        g_drag_v0 = strip == kOutputStrip ? p.width / 2 : p.modules[strip].knob[part - 1];
    } else {
        g_drag = code;
        const float pos = std::clamp(fader_get(strip, part == 4 ? 1 : 0), 0.0f, 1.0f);
        const float cap = L.fader_bottom - (L.fader_bottom - L.fader_top) * pos;
        // Grabbing the cap keeps it under the pointer; elsewhere on the track it jumps there.
        g_drag_dy = std::fabs(y - cap) <= 12 ? y - cap : 0;
        // Applies the press at once; drag_to reads g_drag and g_drag_dy, so both are set before
        // it.
        drag_to(y);
    }
}

void press(int code, float y) {
    switch (code) {
        case 0:
            g_settings_open = false;
            break;
        case 1:
        case 11:
            S->active = !S->active;
            audio::set_active(S->active);
            schedule_save();
            break;
        case 2:
            open_presets();
            break;
        case 3:
            set_compact(true);
            break;
        case 4:
            g_settings_open = true;
            g_autostart = autostart::enabled();
            break;
        case 5:
            all_off_or_restore();
            break;
        case 6:
            open_devices();
            break;
        case 7:
        case 8:
        case 9:
            // Gives channel 0, 1 or 2; the scope draws the mean of both sides, the left or the
            // right.
            S->channel = code - 7;
            schedule_save();
            break;
        case 10:
            set_compact(false);
            break;
        case 25:
            open_save();
            break;
        case 30:
            toggle_collapse();
            break;
        case 31:
            // Flipped here as well, so the view need not wait for the next poll_status.
            g_status.muted = !g_status.muted;
            audio::set_mute(g_status.muted);
            break;
        case 32:
            // Saves directly, since schedule_save would only write after a delay.
            persist();
            platform::quit();
            break;
        case 33:
        case 34:
            crash_action(code);
            break;
        case 37:
            status_note_action();
            break;
        default:
            if ((code >= 13 && code <= 22) || code == 36)
                settings_press(code);
            else if (strip_code(code))
                press_strip(code, y);
            break;
    }
}

// The default position of a fader, and where a second double click sends it.
void fader_default(int strip, int which) {
    float def = kLevelZero;
    if (strip < kOutputStrip)
        def = fx::default_module(strip).mix;
    else if (which == 1)
        def = 1;
    const bool level = strip == kOutputStrip && which == 0;
    // A fader already at its default goes to 0.5, or to 1 if the default is itself 0.5. The output
    // level is left out and goes to 0 dB every time.
    if (!level && std::fabs(fader_get(strip, which) - def) < 0.005f)
        fader_set(strip, which, std::fabs(def - 0.5f) < 0.005f ? 1.0f : 0.5f);
    else
        fader_set(strip, which, def);
}

void double_click_strip(int code) {
    stop_glide();
    // Ends a drag begun by a press of the same double click, so later moves do not shift the new
    // value.
    g_drag = 0;
    const int strip = strip_of(code), part = part_of(code);
    fx::Params& p = S->params;
    if (part == 0) {
        if (strip == kOutputStrip)
            p.limiter = !p.limiter;
        else
            p.modules[strip].on = !p.modules[strip].on;
    } else if (part == 3 || part == 4) {
        fader_default(strip, part == 4 ? 1 : 0);
    } else if (strip == kOutputStrip) {
        p.width = 1;
    } else {
        p.modules[strip].knob[part - 1] =
            std::clamp(fx::default_module(strip).knob[part - 1], 0.0f, 1.0f);
    }
    apply_params();
}

// Part 0 must be filtered out by the caller, as part - 1 would index before the first knob. A
// positive dir lowers the value.
void wheel_strip(int code, int dir) {
    stop_glide();
    const int strip = strip_of(code), part = part_of(code);
    fx::Params& p = S->params;
    const float d = static_cast<float>(dir);
    if (part == 3 || part == 4) {
        const int which = part == 4 ? 1 : 0;
        // 1/72 of the 36 dB range is 0.5 dB, exactly the step fader_set rounds to.
        const float step = strip == kOutputStrip && which == 0 ? 1.0f / 72 : 0.02f;
        fader_set(strip, which, fader_get(strip, which) - d * step);
    } else if (strip == kOutputStrip) {
        p.width = std::clamp(2 * (p.width / 2 - d * 0.02f), 0.0f, 2.0f);
    } else {
        float& k = p.modules[strip].knob[part - 1];
        k = std::clamp(k - d * 0.02f, 0.0f, 1.0f);
    }
    apply_params();
}

// Byte length of the last UTF-8 code point of a text: the lead byte and its continuations.
std::size_t last_code_point(const std::string& s) {
    std::size_t n = s.size();
    while (n > 0 && (static_cast<unsigned char>(s[n - 1]) & 0xC0) == 0x80) --n;
    // For "aé", three bytes, n stops at 2 and the result is 3 - 1 = 2. Empty text gives 0, so the
    // resize in save_dialog_key cannot go below zero.
    return n > 0 ? s.size() - (n - 1) : s.size();
}

void save_dialog_key(Key key) {
    if (key == Key::Escape) {
        close_save();
    } else if (key == Key::Enter) {
        commit_save();
    } else if (g_save.all_selected) {
        g_save.name.clear();
    } else {
        // Keys other than Escape and Enter delete: the whole name when it is all selected,
        // otherwise its last character.
        g_save.name.resize(g_save.name.size() - last_code_point(g_save.name));
    }
    g_save.all_selected = false;
    g_caret_on = true;
}

}  // namespace

void on_mouse_down(float x, float y) {
    if (S == nullptr) return;
    if (g_popup.open) {
        popup_press(x, y);
        g_dirty = true;
        return;
    }
    const int code = hit(x, y);
    if (g_save.open) {
        // A press in the name field or elsewhere inside the box has no effect and leaves the
        // dialog open.
        if (code == 0 || code == 28)
            close_save();
        else if (code == 27)
            commit_save();
    } else {
        press(code, y);
    }
    g_dirty = true;
}

void on_mouse_up() {
    if (g_drag == 0) return;
    g_drag = 0;
    g_dirty = true;
}

void on_mouse_move(float x, float y) {
    if (g_drag != 0) {
        // The drag comes before hover and popup, and g_dirty stays untouched because drag_to marks
        // just the areas that changed.
        drag_to(y);
        return;
    }
    if (g_popup.open) {
        popup_move(x, y);
        if (g_hover != 24) g_dirty = true;
        g_hover = 24;
        return;
    }
    const int code = hit(x, y);
    if (code != g_hover) g_dirty = true;
    g_hover = code;
}

void on_mouse_leave() {
    if (g_hover == 0 || g_drag != 0) return;
    g_hover = 0;
    g_dirty = true;
}

void on_wheel(float x, float y, int dir) {
    if (S == nullptr) return;
    if (g_popup.open) {
        popup_wheel(dir);
        g_dirty = true;
        return;
    }
    const int code = hit(x, y);
    // Switches and the limiter ignore the wheel.
    if (strip_code(code) && part_of(code) != 0) wheel_strip(code, dir);
}

void on_double_click(float x, float y) {
    if (S == nullptr || g_popup.open) return;
    const int code = hit(x, y);
    if (code == 12)
        set_compact(false);
    else if (strip_code(code))
        double_click_strip(code);
}

void on_key(Key key) {
    if (g_save.open) {
        save_dialog_key(key);
    } else if (key == Key::Escape) {
        // With both open, the first Escape closes the popup and the second the settings.
        if (g_popup.open)
            close_popup();
        else
            g_settings_open = false;
    }
    g_dirty = true;
}

void on_text(const char* utf8) {
    save_dialog_type(utf8);
}

}  // namespace ui
