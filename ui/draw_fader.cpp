// The faders: track, scale and fill in the base picture, the cap in the overlay, and the value
// text.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "theme/theme.h"
#include "ui/internal/draw.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

// Draws a fader in two passes that share one mapping: fader_value turns the setting into a
// fraction, and the fraction picks a height between L.fader_bottom at 0 and L.fader_top at 1.
// Strip 8 is the output strip with two faders, which 0 for the level and which 1 for the amount;
// lower strips index S->params.modules and have one mix fader. The small helpers use S and the
// strip index unchecked, so draw_fader and fader_text check both first.
constexpr int kOutput = 8;

bool level_fader(int strip, int which) {
    return strip == kOutput && which == 0;
}

float fader_value(int strip, int which) {
    const fx::Params& p = S->params;
    // The level spans -30 to +6 dB, so 0 dB lands at 30/36, about 0.83 of the travel. The result
    // is not clamped here; draw_fader does that before it places the cap.
    if (strip == kOutput) return which == 0 ? (p.output_db + 30) / 36 : p.amount;
    return p.modules[strip].mix;
}

bool strip_on(int strip) {
    return S->active && (strip == kOutput || S->params.modules[strip].on);
}

// The amount fader wears the blend of every module that is on, each weighing the same.
std::uint32_t amount_color() {
    const auto& c = theme::colors();
    std::uint32_t acc = c[9];
    int n = 0;
    for (int i = 0; i < fx::kModuleCount; ++i) {
        if (!S->params.modules[i].on) continue;
        ++n;
        // A running average: the n-th colour enters with weight 1/n and the earlier ones keep the
        // rest, so after three modules each holds a third. With none on, c[9] stays.
        acc = n == 1 ? theme::module_color(i)
                     : theme::mix(acc, theme::module_color(i), 1.0f / static_cast<float>(n));
    }
    return acc;
}

std::uint32_t fader_color(int strip, int which) {
    if (strip != kOutput) return theme::module_color(strip);
    return which == 0 ? theme::colors()[9] : amount_color();
}

float fader_centre(int strip, int which) {
    const StripRects& s = L.strip[strip];
    return strip == kOutput && which == 1 ? s.fader2_x : s.fader_x;
}

float cap_width(int strip) {
    const float w = L.strip[strip].body.w;
    // The output strip uses a smaller share because two caps sit side by side there. A module
    // strip 90 units wide gets 32.4; from 100 on the cap stays at 36.
    return std::min((strip == kOutput ? 0.22f : 0.36f) * w, 36.0f);
}

void draw_scale(int strip, int which, float x) {
    const auto& c = theme::colors();
    const float track = L.fader_bottom - L.fader_top;
    const bool level = level_fader(strip, which);
    const int steps = level ? 6 : 4;
    const float label_x = x - cap_width(strip) / 2 - 33;
    for (int k = 0; k <= steps; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(steps);
        const float y = L.fader_bottom - t * track;
        // The level's marks lie 6 dB apart, and the labelled ones read -24, -12, 0 and +6. The
        // other faders have five marks and label 0, 50 and 100.
        const bool labelled = level ? (k == 1 || k == 3 || k == 5 || k == 6) : k % 2 == 0;
        char buf[16] = "";
        if (labelled) {
            if (level) {
                // Whole steps of 6 dB, so that the middle mark is an exact zero.
                const int db = k * 6 - 30;
                if (db == 0)
                    std::snprintf(buf, sizeof buf, "0");
                else
                    std::snprintf(buf, sizeof buf, "%+d", db);
            } else {
                std::snprintf(buf, sizeof buf, "%d", k * 25);
            }
        }
        const float len = labelled ? 7 : 4;
        gfx::line(x - 7 - len, y, x - 7, y, c[labelled ? 18 : 17], 1);
        if (labelled) gfx::text({label_x, y - 7, 30, 14}, buf, 9, c[7], gfx::Align::Right);
    }
}

}  // namespace

void draw_fader(int strip, int which, bool hover, bool active, FaderPart part) {
    if (S == nullptr || strip < 0 || strip > kOutput) return;
    if (strip != kOutput) which = 0;
    const auto& c = theme::colors();
    const float x = fader_centre(strip, which);
    const float top = L.fader_top, bottom = L.fader_bottom;
    const float f = std::clamp(fader_value(strip, which), 0.0f, 1.0f);
    // y grows downwards: with top 100 and bottom 300, a fraction of 0.25 puts the cap's middle at
    // 250.
    const float cap_y = bottom - f * (bottom - top);
    const bool on = strip_on(strip);
    const std::uint32_t color = fader_color(strip, which);

    if (part == FaderPart::Track) {
        draw_scale(strip, which, x);
        const gfx::Rect slot{x - 3, top - 6, 6, (bottom - top) + 12};
        gfx::fill_round_rect(slot, 3, c[11]);
        gfx::stroke_round_rect(slot, 3, c[12], 1);
        if (f > 0.005f)
            gfx::fill_round_rect({x - 1.5f, cap_y, 3, bottom - cap_y + 3}, 1.5f,
                                 on ? color : theme::mix(c[7], c[11], 0.4f));
        return;
    }

    const float cw = cap_width(strip), ch = 22;
    const gfx::Rect cap{x - cw / 2, cap_y - ch / 2, cw, ch};
    gfx::fill_round_rect({cap.x + 1, cap.y + 3, cap.w, cap.h}, 4, 0x66000000);
    std::uint32_t grad_top = c[13], grad_bottom = c[14];
    if (hover || active) grad_top = theme::mix(grad_top, color, 0.3f);
    // Fading after the hover tint weakens that tint as well, so a bypassed rack still answers the
    // pointer, but more faintly.
    if (!S->active) {
        grad_top = theme::mix(grad_top, c[3], 0.55f);
        grad_bottom = theme::mix(grad_bottom, c[3], 0.55f);
    }
    gfx::fill_round_rect_vgrad(cap, 4, grad_top, grad_bottom);
    gfx::stroke_round_rect(cap, 4, c[16], 1);
    for (float d : {-7.0f, -3.5f, 3.5f, 7.0f})
        gfx::line(cap.x + 5, cap_y + d, cap.x + cap.w - 5, cap_y + d, c[15], 1);
    gfx::line(cap.x + 4, cap_y, cap.x + cap.w - 4, cap_y, on ? color : c[7], 2);
}

std::string fader_text(int strip, int which) {
    if (S == nullptr || strip < 0 || strip > kOutput) return {};
    if (strip != kOutput) which = 0;
    char buf[32];
    if (level_fader(strip, which)) {
        const float db = S->params.output_db;
        // A value that rounds to zero reads +0.0, never -0.0.
        std::snprintf(buf, sizeof buf, "%+.1f dB", std::fabs(db) < 0.05f ? 0.0 : double(db));
    } else {
        std::snprintf(buf, sizeof buf, "%.0f %%", double(fader_value(strip, which)) * 100);
    }
    return buf;
}

}  // namespace ui
