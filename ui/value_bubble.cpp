// The value of a dragged strip control in a small bubble above it.
#include <algorithm>
#include <cstdio>
#include <string>

#include "fx/params.h"
#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/input.h"
#include "ui/internal/panels.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr int kOutput = 8;

// x is the bubble's centre line, y its top edge before the callers clamp it to at least 4.
struct Bubble {
    std::string text;
    float x = 0, y = 0;
};

// False for a header or a code that names no control with a value.
bool bubble_for(int code, Bubble* b) {
    if (S == nullptr || code < 100 || code > 144) return false;
    // Five codes per strip: 107 gives strip 1, field 2, and the last, 144, gives strip 8, field 4.
    // Field 0 falls through to false.
    const int s = (code - 100) / 5, f = (code - 100) % 5;
    const StripRects& st = L.strip[s];
    if (f == 3 || f == 4) {
        if (f == 4 && s != kOutput) return false;
        const int which = f == 4 ? 1 : 0;
        const float p = std::clamp(fader_get(s, which), 0.0f, 1.0f);
        b->text = fader_text(s, which);
        b->x = which == 1 ? st.fader2_x : st.fader_x;
        // Body and tail together are 36 units high, so 46 puts the tip 10 above the fader
        // position.
        b->y = L.fader_bottom - p * (L.fader_bottom - L.fader_top) - 46;
        return true;
    }
    if (f == 1 || f == 2) {
        const float* knob = st.knob[f - 1];
        if (knob[2] <= 0) return false;
        if (s == kOutput) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.0f %%", double(S->params.width) * 100);
            b->text = buf;
        } else {
            const fx::Module& m = S->params.modules[s];
            b->text = fx::describe(s, f - 1, m.knob[f - 1]);
        }
        b->x = knob[0];
        // Puts the tip 8 units above the knob's upper edge.
        b->y = knob[1] - knob[2] - 44;
        return true;
    }
    return false;
}

}  // namespace

bool bubble_present() {
    Bubble b;
    return !compact_view() && !collapsed_view() && bubble_for(g_drag, &b);
}

// Spans 6 units more on either side than the body draw_bubble computes, and 2 more above the body
// and below the tail, so a size changed there must change here too. On false *r is left untouched.
bool bubble_rect(gfx::Rect* r) {
    Bubble b;
    if (compact_view() || collapsed_view() || !bubble_for(g_drag, &b)) return false;
    // Measured here without the target; a few units spare for the difference.
    const float bw = gfx::text_width(b.text.c_str(), 15, true) + 24 + 8;
    *r = {b.x - bw / 2 - 2, std::max(b.y, 4.0f) - 2, bw + 4, 36 + 4};
    return true;
}

void draw_bubble() {
    Bubble b;
    if (compact_view() || collapsed_view() || !bubble_for(g_drag, &b)) return;
    const auto& c = theme::colors();
    // Only valid after bubble_for has accepted g_drag, which keeps s within 0 to 8.
    const int s = (g_drag - 100) / 5;
    const std::uint32_t color = s == kOutput ? c[9] : theme::module_color(s);
    const float bw = gfx::text_width(b.text.c_str(), 15, true) + 24;
    const gfx::Rect r{b.x - bw / 2, std::max(b.y, 4.0f), bw, 30};
    gfx::fill_round_rect({r.x, r.y + 3, r.w, r.h}, 8, 0x66000000);
    gfx::fill_round_rect_vgrad(r, 8, theme::mix(c[2], color, 0.18f), c[3]);
    gfx::stroke_round_rect(r, 8, color, 1.4f);
    gfx::fill_triangle(b.x - 6, r.y + 30, b.x + 6, r.y + 30, b.x, r.y + 36, color);
    gfx::text(r, b.text.c_str(), 15, c[8], gfx::Align::Center, true);
}

}  // namespace ui
