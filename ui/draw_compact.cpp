// The compact view's static picture: frame, logo and title, the small buttons, the round power
// switch, the resize grip and the scope's background.
#include <string>

#include "i18n/i18n.h"
#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/icon_data.h"
#include "ui/internal/layout.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

// Paints the compact window from back to front: background and border, logo and title, buttons,
// grip, scope field. draw_compact checks S and runs layout_compact before the helpers, which read
// their rectangles from L; draw_power dereferences S without a check of its own. Hover comes from
// g_hover, whose codes pick the highlighted control, and S->active recolours the border and the
// power switch.
constexpr std::uint32_t kWhite = 0xffffffff;

void draw_close() {
    const auto& c = theme::colors();
    const gfx::Rect& r = L.c_close;
    const bool hover = g_hover == 32;
    if (hover) gfx::fill_round_rect(r, 6, theme::with_alpha(c[26], 0.85f));
    const std::uint32_t color = hover ? kWhite : c[7];
    const float cx = r.x + 14, cy = r.y + 12;
    gfx::line(cx - 5, cy - 5, cx + 5, cy + 5, color, 1.8f);
    gfx::line(cx - 5, cy + 5, cx + 5, cy - 5, color, 1.8f);
}

void draw_full_button() {
    const auto& c = theme::colors();
    const gfx::Rect& r = L.c_full;
    const bool hover = g_hover == 10;
    if (hover) gfx::fill_round_rect(r, 6, c[23]);
    icon_corners(r.x + 15, r.y + 12, false, c[hover ? 8 : 7]);
}

void draw_power() {
    const auto& c = theme::colors();
    const gfx::Rect& r = L.c_power;
    const bool on = S->active;
    const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
    // Shared by the arc, the stem and the label, so the three change colour together.
    std::uint32_t symbol;
    if (on) {
        gfx::fill_circle(cx, cy, 21, theme::with_alpha(c[20], 0.16f));
        gfx::stroke_circle(cx, cy, 21, c[20], 1.5f);
        symbol = c[20];
    } else {
        gfx::fill_circle(cx, cy, 21, c[22]);
        gfx::stroke_circle(cx, cy, 21, c[g_hover == 11 ? 6 : 4], 1.5f);
        symbol = c[7];
    }
    // The arc runs clockwise from 40 to 320 degrees with 0 at the top, which leaves an 80-degree
    // gap there for the stem drawn next.
    gfx::stroke_arc(cx, cy + 1, 8.5f, 40, 320, symbol, 2.4f);
    gfx::line(cx, cy - 9, cx, cy - 0.7f, symbol, 2.4f);
    // A long word shrinks before it is cut: the label is one word under a small button.
    text_fit(L.c_power_label, i18n::T(on ? "power_on" : "power_off"), 10.5f, 8, symbol,
             gfx::Align::Center, true);
}

}  // namespace

void draw_compact(float w, float h) {
    if (S == nullptr) return;
    layout_compact(w, h);
    const auto& c = theme::colors();
    const gfx::Rect all{0, 0, w, h};
    gfx::fill_rect_vgrad(all, c[2], c[3]);
    gfx::stroke_round_rect(all, 0, S->active ? theme::with_alpha(c[9], 0.55f) : c[4], 1);

    gfx::image_png(icon_data::kPng, icon_data::kPngSize, L.c_logo);
    // Shortened at the same size and weight as the text call below uses, so that the result fits
    // L.c_title.
    const std::string title =
        ellipsize(std::string("Orvalune  \xc2\xb7  ") + preset_label(), 12, L.c_title.w, true);
    gfx::text(L.c_title, title.c_str(), 12, c[7], gfx::Align::Left, true);

    draw_close();
    mute_button(L.c_mute, g_hover == 31);
    draw_full_button();
    draw_power();

    const std::uint32_t grip = c[g_hover == 12 ? 6 : 7];
    // Three nested diagonals in the lower right corner, reaching 4, 8 and 12 units along each
    // edge; the longest runs from (w - 15, h - 3) to (w - 3, h - 15).
    for (int k = 1; k <= 3; ++k) {
        const float d = 4.0f * static_cast<float>(k);
        gfx::line(w - 3 - d, h - 3, w - 3, h - 3 - d, grip, 1.2f);
    }

    const gfx::Rect& s = L.c_scope;
    gfx::fill_round_rect(s, 4, theme::dark() ? 0xff070b10 : 0xff121820);
    const float cy = s.y + s.h / 2;
    gfx::line(s.x + 2, cy, s.x + s.w - 2, cy, 0x30ffffff, 1);
}

}  // namespace ui
