// The settings and about panel: the few settings without a control of their own in the main
// window, next to the about column. Drawn over the full view; its rectangles feed the hit test.
#include <algorithm>
#include <string>

#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "i18n/product.h"
#include "platform/platform.h"
#include "support/autostart.h"
#include "theme/theme.h"
#include "ui/internal/about.h"
#include "ui/internal/draw.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr std::uint32_t kWhite = 0xffffffff;

// A member pointer instead of a rectangle lets the table stay constant while each draw moves the
// rectangles in L.
struct Hit {
    gfx::Rect Layout::*rect;
    int code;
};

// The codes tie three places together: this table, the hover comparisons in the drawing code and
// the cases in settings_press. A changed code has to change in all of them.
constexpr Hit kHits[] = {
    {&Layout::set_autostart, 13}, {&Layout::set_fx_on_start, 14}, {&Layout::set_on_top, 15},
    {&Layout::set_language, 16},  {&Layout::set_dark, 17},        {&Layout::set_light, 18},
    {&Layout::set_close, 19},     {&Layout::set_mail, 20},        {&Layout::set_web, 21},
    {&Layout::set_linux, 22},     {&Layout::set_filter, 36},
};

void switch_row(const gfx::Rect& row, const char* key, bool on, int code) {
    const auto& c = theme::colors();
    const gfx::Rect pill{row.x, row.y + 5, 46, 24};
    std::uint32_t fill = c[on ? 20 : 21];
    if (g_hover == code) fill = theme::mix(fill, kWhite, 0.12f);
    gfx::fill_round_rect(pill, 12, fill);
    // The knob's centre lies 12 units from either end, at x + 34 when on and x + 12 when off. Its
    // radius of 9 leaves 3 units of the pill around it.
    gfx::fill_circle(on ? pill.x + pill.w - 12 : pill.x + 12, pill.y + 12, 9, kWhite);
    text_fit({row.x + 58, row.y, row.w - 58, 34}, i18n::T(key), 14, 10, c[6], gfx::Align::Left,
             false);
}

// A stored code that matches no listed language shows the automatic label. Reads S without a
// check, which draw_settings has made before.
std::string language_name() {
    for (const i18n::Language& lang : i18n::languages())
        if (lang.code == S->language) return lang.name;
    return i18n::T("language_auto");
}

void language_row(float x, float y, float lw) {
    const auto& c = theme::colors();
    text_fit({x, y, lw - 208, 34}, i18n::T("language"), 14, 10, c[7], gfx::Align::Left, false);
    // The button takes the right 200 units of the row; the label's width of lw - 208 leaves a gap
    // of 8 before it.
    L.set_language = {x + lw - 200, y, 200, 34};
    const gfx::Rect& b = L.set_language;
    button_bg(b, g_hover == 16);
    text_fit({b.x + 12, y, 160, 34}, language_name(), 14, 10, c[6], gfx::Align::Left, false);
    const float cx = b.x + b.w - 16, cy = y + 17;
    gfx::line(cx - 4, cy - 1, cx, cy + 1, c[7], 1.6f);
    gfx::line(cx, cy + 1, cx + 4, cy - 1, c[7], 1.6f);
}

// Two halves of 100 units share one field, and each is its own hit target. The highlight follows
// theme::dark(), the theme in use, rather than the stored setting.
void theme_row(float x, float y, float lw) {
    const auto& c = theme::colors();
    text_fit({x, y, lw - 208, 34}, i18n::T("appearance"), 14, 10, c[7], gfx::Align::Left, false);
    const gfx::Rect field{x + lw - 200, y, 200, 34};
    gfx::fill_round_rect(field, 8, c[24]);
    L.set_dark = {field.x, y, 100, 34};
    L.set_light = {field.x + 100, y, 100, 34};
    const bool dark = theme::dark();
    const gfx::Rect& active = dark ? L.set_dark : L.set_light;
    gfx::fill_round_rect({active.x + 3, y + 3, active.w - 6, 28}, 6,
                         theme::with_alpha(c[9], 0.85f));
    const gfx::Rect halves[] = {L.set_dark, L.set_light};
    const char* keys[] = {"theme_dark", "theme_light"};
    for (int i = 0; i < 2; ++i) {
        // True for the half that matches the theme: index 0 when dark, index 1 when light.
        const bool lit = (i == 0) == dark;
        text_fit({halves[i].x + 6, y, 88, 34}, i18n::T(keys[i]), 14, 10, lit ? kWhite : c[7],
                 gfx::Align::Center, lit);
    }
}

void close_button(const gfx::Rect& panel) {
    const auto& c = theme::colors();
    const char* text = i18n::T("close");
    const float w = gfx::text_width(text, 14, true) + 40;
    // The width follows the translated label and the right edge stays fixed, so a longer word
    // grows to the left.
    L.set_close = {panel.x + panel.w - 24 - w, panel.y + panel.h - 54, w, 36};
    gfx::fill_round_rect(L.set_close, 8, theme::with_alpha(c[9], g_hover == 19 ? 1.0f : 0.85f));
    gfx::text(L.set_close, text, 14, kWhite, gfx::Align::Center, true);
}

void flip_and_save(bool& flag) {
    flag = !flag;
    schedule_save();
}

}  // namespace

// Tests the rectangles left by the last draw_settings and returns the first match, or 0 when the
// point is on none of them.
int settings_hit(float x, float y) {
    for (const Hit& h : kHits)
        if (inside(L.*h.rect, x, y)) return h.code;
    return 0;
}

void settings_press(int code) {
    if (S == nullptr) return;
    switch (code) {
        case 13:
            // The switch flips only if the change succeeded, so it keeps showing the actual state
            // after a failure. The flag is not part of S, so no save is scheduled.
            if (autostart::set(!g_autostart, "")) g_autostart = !g_autostart;
            break;
        case 14:
            flip_and_save(S->active_on_start);
            break;
        case 15:
            flip_and_save(S->compact_on_top);
            break;
        case 16:
            open_languages();
            break;
        case 17:
        case 18:
            // The running theme and the stored name change together; setting only one would make
            // the next start differ from what is shown.
            theme::set_dark(code == 17);
            S->theme = code == 17 ? "dark" : "light";
            schedule_save();
            break;
        case 19:
            // Closing has nothing to store, because each changed setting scheduled its save when
            // it was pressed.
            g_settings_open = false;
            break;
        case 20:
            platform::open_uri(std::string("mailto:") + ORVL_PRODUCT_MAIL);
            break;
        case 21:
            platform::open_uri(ORVL_PRODUCT_WEB);
            break;
        case 22:
            platform::open_uri(ORVL_PRODUCT_LINUX_PAGE);
            break;
        default:
            break;
    }
    g_dirty = true;
}

// Lays out and draws in one pass, filling the rectangles in L that settings_hit reads. The panel
// has two columns, settings on the left and the about text on the right.
void draw_settings(float w, float h) {
    if (S == nullptr) return;
    const auto& c = theme::colors();
    gfx::fill_rect({0, 0, w, h}, c[27]);

    const float pw = std::min(w - 40, 820.0f);
    const float half = pw / 2;
    const float cw = half - 48;
    const float content = about_height(cw);
    // The about column sets the height, with 500 as the minimum and the window less 40 as the cap.
    // Content of 450 gives 552 if the window is high enough.
    const float ph = std::min(h - 40, std::max(500.0f, content + 102));
    L.set_panel = {(w - pw) / 2, (h - ph) / 2, pw, ph};
    const gfx::Rect& p = L.set_panel;

    gfx::fill_round_rect({p.x, p.y + 6, p.w, p.h}, 14, 0x66000000);
    gfx::fill_round_rect_vgrad(p, 14, c[2], theme::mix(c[3], c[2], 0.5f));
    gfx::occlude(p);
    gfx::stroke_round_rect(p, 14, c[4], 1);

    const float x = p.x + 28;
    const float lw = half - 44;
    text_fit({x, p.y + 24, lw, 28}, i18n::T("settings"), 18, 12, c[8], gfx::Align::Left, true);
    L.set_autostart = {x, p.y + 70, lw, 34};
    L.set_fx_on_start = {x, p.y + 114, lw, 34};
    L.set_on_top = {x, p.y + 158, lw, 34};
    switch_row(L.set_autostart, "autostart", g_autostart, 13);
    switch_row(L.set_fx_on_start, "fx_on_start", S->active_on_start, 14);
    switch_row(L.set_on_top, "on_top", S->compact_on_top, 15);
    language_row(x, p.y + 208, lw);
    theme_row(x, p.y + 254, lw);
    // No system-wide filter on this platform, so its row never shows.
    L.set_filter = {};

    // Both columns end 70 units above the panel's lower edge, which leaves 16 between them and the
    // close button.
    const float bottom = p.y + p.h - 70;
    gfx::fill_rect({p.x + half, p.y + 24, 1, bottom - p.y - 24}, c[4]);
    // Spare height is split to centre the about column: content of 300 in a panel of 500 leaves
    // 106, so it starts 53 lower. In a capped panel room can be negative, and the column then
    // starts at the top.
    const float room = bottom - p.y - 24 - content;
    draw_about(p.x + half + 20, p.y + 24 + std::max(0.0f, room / 2), cw, bottom);
    close_button(p);
}

}  // namespace ui
