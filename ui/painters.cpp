// The small images the composer cuts the live meters and the title from, the segment geometry
// and counts that drive the cuts, and the title's colour animation.
#include <algorithm>
#include <cmath>

#include "theme/theme.h"
#include "ui/internal/icon_data.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace ui {

namespace {

// Paints the segment meters in several colour variants and works out how many segments of them to
// show. The geometry functions turn a size and g_px into a segment count; meter_segments and
// strip_segments map the live levels onto that count, and the paint functions use the same
// geometry. Cuts and images therefore match only when made with the same size, count and g_px. The
// title's colours are computed separately, from character index and time.
constexpr std::uint32_t kRed = 0xffff3b3b;
constexpr std::uint32_t kAmber = 0xffffd21f;
constexpr std::uint32_t kGreen = 0xff3be25a;
constexpr std::uint32_t kWhite = 0xffffffff;
// Guards floor() against values that are whole device pixels but land a hair below.
constexpr double kPixelSlack = 1e-4;

// A whole number of device pixels, at least one, in logical units.
float whole_px(double device_px) {
    const double px = g_px;
    return static_cast<float>(std::max(1.0, std::round(device_px)) / px);
}

// Rounds down, so columns never outgrow their space: at g_px 1.5, 13.5 units are 20.25 pixels and
// become 20.
float snap(double v) {
    const double px = g_px;
    return static_cast<float>(std::floor(v * px + kPixelSlack) / px);
}

SegmentGeom geom_for(float w, float h, int columns) {
    const double px = g_px;
    SegmentGeom g;
    g.gap = whole_px(2 * px);
    g.col_w = snap((w - (columns - 1) * static_cast<double>(g.gap)) / columns);
    const double seg_px = std::max(1.0, std::round(3 * px));
    const double pitch_px = seg_px + std::max(1.0, std::round(px));
    g.seg_h = static_cast<float>(seg_px / px);
    g.pitch = static_cast<float>(pitch_px / px);
    // (h + pitch - seg_h) / pitch, worked in device pixels where pitch and seg_h are integers.
    const double fit = (h * px + pitch_px - seg_px) / pitch_px;
    // The minimum of 4 keeps count - 1 above zero for paint_meters; in a very short meter the
    // upper segments lie above the top edge.
    g.count = std::max(4, static_cast<int>(std::floor(fit + kPixelSlack)));
    return g;
}

// Top of segment k (1-based, counted from the bottom).
float segment_y(const SegmentGeom& g, float h, int k) {
    // The last gap is added back so that segment 1 ends exactly at h.
    return h - g.pitch * k + (g.pitch - g.seg_h);
}

// Variant 0 is the palette colour with a little of the segment's own, 2 is lightened towards
// white, and other values leave the colour as it is.
std::uint32_t variant_color(int variant, std::uint32_t color) {
    if (variant == 0) return theme::mix(theme::colors()[19], color, theme::dark() ? 0.10f : 0.20f);
    if (variant == 2) return theme::mix(color, kWhite, 0.45f);
    return color;
}

// Maps -66..0 to 0..count: -33 with 25 segments is 12.5 and lights 13. The negated test also sends
// NaN to 0.
int lit_count(float level, int count) {
    float t = (level - kMeterFloor) / -kMeterFloor;
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    return static_cast<int>(std::round(t * count));
}

// Gives a zero-based index, unlike lit_count, or -1 for no peak mark. With 25 segments -33 gives
// 12, the 13th from the bottom; the lowest 2 % of the range shows none.
int peak_index(float hold, int count) {
    const float q = (hold - kMeterFloor) / -kMeterFloor;
    if (q < 0) return -1;
    if (q > 1) return count - 1;
    if (q > 0.02f) return std::min(count - 1, static_cast<int>(q * count));
    return -1;
}

}  // namespace

SegmentGeom meter_geom(float w, float h) {
    SegmentGeom g = geom_for(w, h, 2);
    // Replaces the column gap of geom_for by a wider one, so the column width must be worked out
    // again: w = 30 at g_px 1 gives a gap of 5 and columns of 12.
    g.gap = whole_px(5 * static_cast<double>(g_px));
    g.col_w = snap((w - static_cast<double>(g.gap)) * 0.5);
    return g;
}

SegmentGeom strip_meter_geom(float w, float h) {
    SegmentGeom g = geom_for(w, h, 1);
    g.col_w = snap(w);
    return g;
}

void meter_segments(int count, int lit[2], int peak[2]) {
    const analyzer::PeakMeter* m[2] = {&g_meter_l, &g_meter_r};
    for (int c = 0; c < 2; ++c) {
        lit[c] = lit_count(m[c]->value, count);
        peak[c] = peak_index(m[c]->peak, count);
    }
}

void strip_segments(int module, int count, int* lit, int* peak) {
    if (module < 0 || module >= fx::kModuleCount) {
        *lit = 0;
        *peak = -1;
        return;
    }
    *lit = lit_count(g_strip_meter[module].value, count);
    *peak = peak_index(g_strip_meter[module].peak, count);
}

void paint_meters(int variant, float w, float h) {
    const SegmentGeom g = meter_geom(w, h);
    for (int c = 0; c < 2; ++c) {
        const float x = c * (g.col_w + g.gap);
        for (int k = 1; k <= g.count; ++k) {
            const float p = static_cast<float>(k - 1) / static_cast<float>(g.count - 1);
            // With 25 segments, 1 to 19 are green, 20 to 22 amber and 23 to 25 red.
            const std::uint32_t color = p > 0.9f ? kRed : p > 0.75f ? kAmber : kGreen;
            gfx::fill_rect({x, segment_y(g, h, k), g.col_w, g.seg_h},
                           variant_color(variant, color));
        }
    }
}

void paint_strip_meter(int variant, int module, float w, float h) {
    const SegmentGeom g = strip_meter_geom(w, h);
    const std::uint32_t base = theme::module_color(module);
    for (int k = 1; k <= g.count; ++k) {
        const float p = static_cast<float>(k - 1) / static_cast<float>(std::max(1, g.count - 1));
        const std::uint32_t color = theme::mix(base, kWhite, p * 0.35f);
        gfx::fill_rect({0, segment_y(g, h, k), g.col_w, g.seg_h}, variant_color(variant, color));
    }
}

void paint_glass(float w, float h) {
    gfx::fill_round_rect_vgrad({0, 0, w, h}, 10, theme::dark() ? 0x0dffffff : 0x24ffffff,
                               0x00ffffff);
}

void paint_glyph(const char* text, float size, float w, float h) {
    gfx::text({0, 0, w + 8, h}, text, size, kWhite, gfx::Align::Left, true);
}

void paint_logo(int size) {
    const float s = static_cast<float>(size);
    gfx::image_png(icon_data::kPng, icon_data::kPngSize, {0, 0, s, s});
}

std::uint32_t title_color(int index, int count, double t) {
    const double d = count < 2 ? 1.0 : count - 1.0;
    // The whole title spans 0.7 of the colour cycle, and the cycle moves towards later characters,
    // repeating every 6 units of t. Index 3 of 8 at t = 0 gives 0.3, or 2.4 after scaling: colour
    // 2 mixed 0.4 of the way to colour 3.
    double x = index / d * 0.7 - t / 6.0;
    x = (x - std::floor(x)) * 8.0;
    const double base = std::floor(x);
    // A tiny negative x can round up to a full 8.0 after the wrap; the mask takes that back to
    // colour 0.
    const int i = static_cast<int>(base) & 7;
    const std::uint32_t c = theme::mix(theme::module_color(i), theme::module_color((i + 1) & 7),
                                       static_cast<float>(x - base));
    return theme::dark() ? c : theme::mix(c, 0xff000000, 0.10f);
}

}  // namespace ui
