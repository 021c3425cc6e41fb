// The full view's static picture: header buttons, the scope panel with its frame and scale, the
// collapse tab, the strips panel, and the bottom bar with the device and the engine's status.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "i18n/i18n.h"
#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/icon_data.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Builds the picture from back to front out of small helpers that paint into rectangles taken from
// L. layout_full has to run first, as draw_base arranges, and draw_full checks S once for the
// helpers, which dereference it freely. Settings come from S, the engine's state from g_status,
// and the highlighted control from g_hover. During a partial redraw draw_full asks gfx::visible
// about each group and skips those outside the part, so a helper must stay within the area tested
// for its group.
constexpr std::uint32_t kWhite = 0xffffffff;
constexpr std::uint32_t kGridMajor = 0x30ffffff;
constexpr std::uint32_t kGridMinor = 0x16ffffff;
constexpr const char* kEllipsis = "\xe2\x80\xa6";

float right(const gfx::Rect& r) {
    return r.x + r.w;
}
float bottom(const gfx::Rect& r) {
    return r.y + r.h;
}
float mid_x(const gfx::Rect& r) {
    return r.x + r.w / 2;
}
float mid_y(const gfx::Rect& r) {
    return r.y + r.h / 2;
}

// The centre for a 1-unit line near v whose edges fall on device pixel boundaries.
float crisp(float v) {
    // With g_px 2 a line is 2 pixels wide and half is 1: v 10.3 gives 20.6 - 1, rounded to 20,
    // plus 1, so 21 pixels or 10.5 units, and the edges fall on pixels 20 and 22. Without this,
    // thin grid lines would blur across neighbouring pixels.
    const float half = g_px / 2;
    return (std::round(v * g_px - half) + half) / g_px;
}

std::uint32_t hovered(int code) {
    return theme::colors()[g_hover == code ? 8 : 7];
}

void chevron_down(float cx, float cy, std::uint32_t color) {
    const float pts[6] = {cx - 4, cy - 2, cx, cy + 2, cx + 4, cy - 2};
    gfx::polyline(pts, 3, color, 1.6f);
}

void panel(const gfx::Rect& r) {
    const auto& c = theme::colors();
    gfx::fill_round_rect_vgrad(r, 10, c[2], c[3]);
    gfx::stroke_round_rect(r, 10, c[4], 1);
    gfx::line(r.x + 10, r.y + 1.5f, right(r) - 10, r.y + 1.5f, c[5], 1);
}

void draw_power() {
    const auto& c = theme::colors();
    const gfx::Rect& r = L.power;
    const bool on = S->active;
    button_bg(r, g_hover == 1);
    if (on) {
        gfx::stroke_round_rect(r, 8, theme::with_alpha(c[20], 0.7f), 1.5f);
        gfx::fill_circle(r.x + 22, mid_y(r), 13, theme::with_alpha(c[20], 0.18f));
    }
    const float cx = r.x + 22, cy = mid_y(r) + 1;
    const std::uint32_t icon = c[on ? 20 : 7];
    gfx::stroke_arc(cx, cy, 7.5f, 40, 320, icon, 2.2f);
    gfx::line(cx, cy - 9, cx, cy - 1.5f, icon, 2.2f);
    gfx::text({r.x + 38, r.y, r.w - 44, r.h}, i18n::T(on ? "power_on" : "power_off"), 14,
              c[on ? 8 : 7], gfx::Align::Left, true);
}

void draw_preset() {
    const auto& c = theme::colors();
    const gfx::Rect& r = L.preset;
    button_bg(r, g_hover == 2);
    // The text box stops 24 units before the right edge, short of the chevron, which begins at 20;
    // the label is cut a further 4 units earlier.
    const std::string label = ellipsize(preset_label(), 14, r.w - 40, false);
    gfx::text({r.x + 12, r.y, r.w - 36, r.h}, label.c_str(), 14, c[S->active ? 6 : 7]);
    chevron_down(right(r) - 16, mid_y(r), c[7]);
}

void draw_save() {
    const gfx::Rect& r = L.save;
    button_bg(r, g_hover == 25);
    const float cx = mid_x(r), cy = mid_y(r);
    const std::uint32_t color = hovered(25);
    gfx::stroke_round_rect({cx - 8, cy - 8, 16, 16}, 2.5f, color, 1.8f);
    gfx::fill_rect({cx - 4, cy - 8, 8, 5}, color);
    gfx::fill_round_rect({cx - 5, cy + 1, 10, 6}, 1, color);
}

void draw_compact_button() {
    button_bg(L.compact, g_hover == 3);
    icon_corners(mid_x(L.compact), mid_y(L.compact), true, hovered(3));
}

void draw_settings_button() {
    const gfx::Rect& r = L.settings;
    button_bg(r, g_hover == 4);
    const float cx = mid_x(r), cy = mid_y(r);
    const std::uint32_t color = hovered(4);
    for (int k = 0; k < 8; ++k) {
        // Eight teeth 45 degrees apart, clockwise from the top: k 2 gives sine 1 and cosine 0, a
        // tooth pointing right. Each begins on the ring of radius 6.5 and ends at 9.5.
        const float a = static_cast<float>(k) * static_cast<float>(M_PI) / 4;
        const float s = std::sin(a), co = std::cos(a);
        gfx::line(cx + 6.5f * s, cy - 6.5f * co, cx + 9.5f * s, cy - 9.5f * co, color, 2.6f);
    }
    gfx::stroke_circle(cx, cy, 6.5f, color, 2.2f);
    gfx::fill_circle(cx, cy, 2.2f, color);
}

void draw_channels() {
    const auto& c = theme::colors();
    static const char* const kKeys[3] = {"channel_stereo", "channel_left", "channel_right"};
    // The common background spans the outermost edges of the cells, whatever their order, but
    // takes its y and height from the first, so the cells have to share one row.
    float x0 = L.channel[0].x, x1 = right(L.channel[0]);
    for (const gfx::Rect& r : L.channel) {
        x0 = std::min(x0, r.x);
        x1 = std::max(x1, right(r));
    }
    gfx::fill_round_rect({x0, L.channel[0].y, x1 - x0, L.channel[0].h}, 7, c[24]);
    for (int k = 0; k < 3; ++k) {
        const gfx::Rect& r = L.channel[k];
        // S->channel is also the cell index: 0 stereo, 1 left, 2 right. The hover codes 7 to 9
        // follow the same order.
        if (S->channel == k) {
            gfx::fill_round_rect({r.x + 2, r.y + 2, r.w - 4, r.h - 4}, 5,
                                 theme::with_alpha(c[9], 0.85f));
            gfx::text(r, i18n::T(kKeys[k]), 12, kWhite, gfx::Align::Center, true);
        } else {
            gfx::text(r, i18n::T(kKeys[k]), 12, c[g_hover == 7 + k ? 6 : 7], gfx::Align::Center);
        }
    }
}

void draw_scope_frame() {
    const bool dark = theme::dark();
    const gfx::Rect& s = L.scope;
    gfx::fill_round_rect({s.x - 4, s.y - 4, s.w + 8, s.h + 8}, 9, dark ? 0xff05070a : 0xff1a1f27);
    gfx::fill_round_rect_vgrad(s, 5, dark ? 0xff0a1016 : 0xff121820,
                               dark ? 0xff05080c : 0xff0b0f15);
    for (int k = 1; k <= 9; ++k) {
        const float x = crisp(s.x + s.w * static_cast<float>(k) / 10);
        gfx::line(x, s.y, x, bottom(s), k == 5 ? kGridMajor : kGridMinor, 1);
    }
    for (int k = 1; k <= 5; ++k) {
        const float y = crisp(s.y + s.h * static_cast<float>(k) / 6);
        gfx::line(s.x, y, right(s), y, k == 3 ? kGridMajor : kGridMinor, 1);
    }
    const float cx = mid_x(s), cy = mid_y(s);
    // Five ticks to a column, and below five to a row, along the two centre lines. The loops leave
    // out both ends, where the frame is stroked.
    for (int k = 1; k < 50; ++k) {
        const float x = crisp(s.x + s.w * static_cast<float>(k) / 50);
        gfx::line(x, cy - 2.5f, x, cy + 2.5f, kGridMajor, 1);
    }
    for (int k = 1; k < 30; ++k) {
        const float y = crisp(s.y + s.h * static_cast<float>(k) / 30);
        gfx::line(cx - 2.5f, y, cx + 2.5f, y, kGridMajor, 1);
    }
    gfx::stroke_round_rect(s, 5, dark ? 0xff1c2430 : 0xff2a313b, 1);
    gfx::text({right(s) - 70, bottom(s) - 18, 64, 14}, "25 ms", 9.5f, 0x80ffffff,
              gfx::Align::Right);
}

void draw_badges() {
    const gfx::Rect& p = L.scope_panel;
    const float tw = gfx::text_width(i18n::T("scope"), 12, true);
    const int count = S->channel == 0 ? 2 : 1;
    for (int i = 0; i < count; ++i) {
        const bool right_channel = S->channel == 2 || (S->channel == 0 && i == 1);
        // A lone badge uses scope_color(0) even when it reads R, because the colour follows the
        // position and not the channel.
        const std::uint32_t color = scope_color(i);
        const gfx::Rect r{p.x + 24 + tw + 32.0f * i, p.y + 15, 26, 15};
        gfx::fill_round_rect(r, 4, theme::with_alpha(color, 0.22f));
        gfx::text(r, right_channel ? "R" : "L", 9.5f, color, gfx::Align::Center, true);
    }
}

void draw_meter_scale() {
    const auto& c = theme::colors();
    const gfx::Rect& m = L.meter;
    const gfx::Rect& p = L.scope_panel;
    const char* level = i18n::T("level");
    const float tw = gfx::text_width(level, 12, true);
    // Centred over the meter unless that would bring the text closer than 6 units to the panel's
    // right edge.
    const float x = std::min(right(p) - 6 - tw, mid_x(m) - tw / 2);
    gfx::text({x, p.y + 12, tw + 2, 22}, level, 12, c[7], gfx::Align::Left, true);
    for (int db = 0; db >= -60; db -= 12) {
        // The meter covers 66 dB from 0 at the top, so -12 lies 12/66 down, 60 units in a meter
        // 330 high. The last label, -60, leaves 6 dB below it.
        const float y = m.y + static_cast<float>(-db) * m.h / 66;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%d", db);
        gfx::text({m.x - 34, y - 7, 30, 14}, buf, 9, c[db == 0 ? 6 : 7], gfx::Align::Right);
        gfx::line(m.x - 5, y, m.x - 2, y, c[18], 1);
    }
    // Two columns with a gap of 5: a meter 25 wide gives 10 for each. The label boxes reach 4
    // units past their column on both sides, which keeps the letters centred.
    const float col = std::floor((m.w - 5) / 2);
    for (int k = 0; k < 2; ++k)
        gfx::text({m.x - 4 + static_cast<float>(k) * (col + 5), bottom(m) + 3, col + 8, 13},
                  k == 0 ? "L" : "R", 10.5f, c[7], gfx::Align::Center, true);
}

void draw_collapse_tab() {
    const auto& c = theme::colors();
    const gfx::Rect& r = L.collapse;
    const bool hover = g_hover == 30;
    gfx::fill_round_rect(r, r.h / 2, c[hover ? 23 : 22]);
    gfx::stroke_round_rect(r, r.h / 2, hover ? theme::with_alpha(c[9], 0.6f) : c[4], 1);
    // The sign turns the chevron over: 2.5 puts the tip below, for unfolding the collapsed view,
    // and -2.5 puts it above.
    const float d = collapsed_view() ? 2.5f : -2.5f;
    const float cx = mid_x(r), cy = mid_y(r);
    const float pts[6] = {cx - 6, cy - d, cx, cy + d, cx + 6, cy - d};
    gfx::polyline(pts, 3, hovered(30), 1.8f);
}

void draw_strips_panel() {
    const auto& c = theme::colors();
    const gfx::Rect& p = L.strips_panel;
    panel(p);
    const gfx::Rect hint{p.x + 16, p.y + 9, (L.all_off.x - p.x) - 30, 24};
    const char* text = i18n::T(S->active ? "hint_reset" : "status_bypass");
    gfx::text(hint, ellipsize(text, 12, hint.w, false).c_str(), 12, c[S->active ? 7 : 25]);

    const gfx::Rect& b = L.all_off;
    const bool hover = g_hover == 5;
    if (!S->off_saved) {
        button_bg(b, hover);
        gfx::text(b, i18n::T("all_off"), 12, c[S->active ? 6 : 7], gfx::Align::Center, true);
    } else {
        gfx::fill_round_rect(b, 8, hover ? c[9] : theme::with_alpha(c[9], 0.85f));
        gfx::text(b, i18n::T("all_restore"), 12, kWhite, gfx::Align::Center, true);
    }
}

std::string device_text() {
    const audio::Status& st = g_status;
    std::string text;
    // The follow label needs both an empty choice and an engine that has reached the device it
    // follows or names none. Otherwise the description of the actual output is shown alone, with
    // the stored S->output as the last resort.
    if (S->output.empty() && (st.follow.empty() || st.follow == st.output)) {
        text = i18n::T("device_follow");
        if (!st.output_desc.empty()) text += "  \xc2\xb7  " + st.output_desc;
    } else {
        text = st.output_desc;
    }
    return text.empty() ? S->output : text;
}

void draw_device() {
    const auto& c = theme::colors();
    const gfx::Rect& d = L.device;
    gfx::text({18, d.y, d.x - 18, d.h}, i18n::T("device"), 12, c[7]);
    button_bg(d, g_hover == 6);
    std::string text = device_text();
    // A first measurement tells whether the whole text fits; the second leaves 14 units more for
    // the ellipsis. The full text is passed on before it is shortened.
    if (gfx::fit_chars(text.c_str(), 14, d.w - 40) < text.size()) {
        gfx::note_ellipsized(text.c_str());
        text = text.substr(0, gfx::fit_chars(text.c_str(), 14, d.w - 54)) + kEllipsis;
    }
    gfx::text({d.x + 12, d.y, d.w - 36, d.h}, text.c_str(), 14, c[6]);
    chevron_down(right(d) - 16, mid_y(d), c[7]);
}

void status_line(std::string* text, int* dot) {
    const audio::Status& st = g_status;
    const char* key = "status_connecting";
    *dot = 25;
    // Within state 1 the checks run from weak to strong, so if setup and permission are both
    // needed, the permission text shows. Values other than 1, 2 and 3 keep the connecting text.
    switch (st.state) {
        case 1:
            if (st.active) {
                key = "status_active";
                *dot = 20;
            } else {
                key = "status_bypass";
                *dot = S->active ? 25 : 21;
            }
            // A later notice wins over an earlier one.
            if (S->active && st.select_output) key = "status_select_output", *dot = 25;
            // The comma joins both assignments under the one if, so text and dot change together.
            if (st.setup_needed) key = "status_setup_needed", *dot = 25;
            if (st.permission_needed) key = "status_permission_needed", *dot = 25;
            if (st.snap_no_sink) key = "status_snap_no_sink", *dot = 25;
            break;
        case 2:
            key = "status_no_server";
            *dot = 26;
            break;
        case 3:
            key = "status_other_instance";
            break;
        default:
            break;
    }
    *text = i18n::T(key);
    // Applies in any state: the missing device goes in front, and the status found above stays
    // readable after the dash.
    if (st.no_device) {
        *text = std::string(i18n::T("err_no_device")) + " \xe2\x80\x94 " + *text;
        *dot = 25;
    }
}

void draw_status() {
    const auto& c = theme::colors();
    const gfx::Rect& s = L.status;
    std::string text;
    int dot = 0;
    status_line(&text, &dot);
    text = ellipsize(text, 12, s.w - 20, false);
    const float tw = std::min(gfx::text_width(text.c_str(), 12, false), s.w - 20);
    // Text and dot are placed from the right: the text ends at the edge, the dot's centre is 10
    // units before its start, and the 20 units held back keep the dot inside the area.
    gfx::fill_circle(right(s) - tw - 10, mid_y(s), 4.5f, c[dot]);
    gfx::text({right(s) - tw, s.y, tw, s.h}, text.c_str(), 12, c[7]);
}

}  // namespace

void draw_full() {
    if (S == nullptr) return;
    const auto& c = theme::colors();
    // Set before the visibility tests, so a partial redraw that skips the header still leaves it
    // filled.
    L.title = {72, 14, 300, 38};
    // Drawn again in part, the picture skips the groups outside the part (a few units spare for
    // glows and shadows).
    constexpr float kSpare = 8;
    const gfx::Rect& p = L.scope_panel;
    const float w = p.x + p.w + 18, bottom_y = L.device.y;
    if (gfx::visible({0, 0, w, p.y})) {
        gfx::image_png(icon_data::kPng, icon_data::kPngSize, {18, 14, 42, 42});
        draw_power();
        draw_preset();
        draw_save();
        draw_compact_button();
        draw_settings_button();
    }

    const float tab_bottom = L.collapse.y + L.collapse.h + kSpare;
    if (gfx::visible({0, p.y - kSpare, w, tab_bottom - (p.y - kSpare)})) {
        panel(p);
        gfx::text({p.x + 16, p.y + 10, 300, 24}, i18n::T("scope"), 12, c[7], gfx::Align::Left,
                  true);
        mute_button(L.mute, g_hover == 31);
        draw_channels();
        draw_scope_frame();
        draw_badges();
        draw_meter_scale();
        draw_collapse_tab();
    }
    // The collapsed view ends here, without strips and without the bottom bar.
    if (collapsed_view()) return;

    const gfx::Rect& sp = L.strips_panel;
    if (gfx::visible({sp.x - kSpare, sp.y - kSpare, sp.w + 2 * kSpare, sp.h + 2 * kSpare})) {
        draw_strips_panel();
        // The bound is inclusive because the output strip follows the modules. The panel was
        // painted first, as it lies behind the strips.
        for (int i = 0; i <= fx::kModuleCount; ++i) {
            // A strip draws no further than its outline and its shadow below.
            const gfx::Rect& b = L.strip[i].body;
            if (gfx::visible({b.x - 2, b.y - 2, b.w + 4, b.h + 6})) draw_strip(i);
        }
    }
    if (gfx::visible({0, bottom_y - kSpare, w, L.device.h + 2 * kSpare})) {
        draw_device();
        draw_status();
    }
}

}  // namespace ui
