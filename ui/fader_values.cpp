// What a fader position or a knob drag means for the parameters, and handing them to the engine.
#include <algorithm>
#include <cmath>

#include <string>

#include "ui/internal/input.h"
#include "ui/internal/panels.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"

namespace ui {

namespace {

constexpr int kOutputStrip = 8;
constexpr float kDbFloor = -30.0f, kDbCeiling = 6.0f;
constexpr float kDragRange = 200.0f;  // logical units for a knob's whole range

float hundredths(float p) {
    return std::round(p * 100.0f) / 100.0f;
}

// The knob's value 0..1 (the stereo width shows width / 2).
float* knob_value(int strip, int knob) {
    if (strip == kOutputStrip) return &S->params.width;
    return &S->params.modules[strip].knob[knob];
}

}  // namespace

float fader_get(int strip, int which) {
    if (S == nullptr || strip < 0 || strip > kOutputStrip) return 0;
    const fx::Params& p = S->params;
    if (strip < kOutputStrip) return p.modules[strip].mix;
    if (which == 1) return p.amount;
    return (p.output_db - kDbFloor) / (kDbCeiling - kDbFloor);
}

void fader_set(int strip, int which, float p) {
    if (S == nullptr || strip < 0 || strip > kOutputStrip || std::isnan(p)) return;
    p = std::clamp(p, 0.0f, 1.0f);
    fx::Params& v = S->params;
    if (strip < kOutputStrip) {
        v.modules[strip].mix = hundredths(p);
    } else if (which == 1) {
        v.amount = hundredths(p);
    } else {
        // Half-decibel steps.
        const float db = 0.5f * std::round(((kDbCeiling - kDbFloor) * p + kDbFloor) * 2.0f);
        v.output_db = std::clamp(db, kDbFloor, kDbCeiling);
    }
}

void drag_to(float y) {
    if (S == nullptr || g_drag < 100 || g_drag > 144) return;
    const int strip = (g_drag - 100) / 5, part = (g_drag - 100) % 5;
    const std::string label = preset_label();
    gfx::Rect bubble_was{};
    const bool had_bubble = bubble_rect(&bubble_was);
    if (part == 3 || part == 4) {
        const float track = L.fader_bottom - L.fader_top;
        if (!(track > 0)) return;  // no layout yet
        const int which = part == 4 ? 1 : 0;
        const float before = fader_get(strip, which);
        fader_set(strip, which, (L.fader_bottom - (y - g_drag_dy)) / track);
        if (fader_get(strip, which) == before) return;
    } else if (part == 1 || part == 2) {
        if (strip == kOutputStrip && part == 2) return;
        float* value = knob_value(strip, part - 1);
        const float v = std::clamp(g_drag_v0 + (g_drag_y0 - y) / kDragRange, 0.0f, 1.0f);
        const float next = strip == kOutputStrip ? 2 * v : v;
        if (*value == next) return;
        *value = next;
    } else {
        return;
    }
    audio::set_params(S->params);
    // A drag moves one control: only it, its texts, the bubble above it and, when the preset
    // turns modified or back, the preset button change.
    if (preset_label() != label) damage(L.preset);
    {
        const gfx::Rect& b = L.strip[strip].body;
        if (part == 1 || part == 2) {
            // The knob with its ticks, glow and shadow; its name and value below it.
            const float* k = L.strip[strip].knob[part - 1];
            const float r = k[2], spare = 14;
            damage({k[0] - r - spare, k[1] - r - spare, 2 * (r + spare), 2 * (r + spare)});
            damage({b.x + 2, k[1] + r + 9, b.w - 4, 32});
        } else {
            // The fader column, from above its cap's highest place down to the strip's foot
            // with the fader's texts.
            const float top = L.fader_top - 20;
            damage({b.x + 1, top, b.w - 2, b.y + b.h - top});
        }
        if (had_bubble) damage(bubble_was);
        gfx::Rect bubble_now{};
        if (bubble_rect(&bubble_now)) damage(bubble_now);
    }
    schedule_save();
}

void apply_params() {
    if (S == nullptr) return;
    audio::set_params(S->params);
    g_dirty = true;
    schedule_save();
}

}  // namespace ui
