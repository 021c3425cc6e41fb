// Segment geometry on whole device pixels, segment counts from the meter ballistics, the title's
// colour cycle, and the painted meter, glass, glyph and logo images read back from cairo.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/gfx/surface.h"
#include "theme/theme.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace {

class Painters : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gfx::init()); }
    void SetUp() override {
        ui::set_pixel_scale(1);
        theme::set_dark(true);
    }
    void TearDown() override {
        ui::set_pixel_scale(1);
        theme::set_dark(true);
        ui::g_meter_l = ui::g_meter_r = analyzer::PeakMeter{};
        for (analyzer::PeakMeter& m : ui::g_strip_meter) m = analyzer::PeakMeter{};
    }
};

// Logical length in device pixels, which must be whole.
double device(float v, float px) {
    return static_cast<double>(v) * px;
}
void expect_whole(double v, const char* what) {
    EXPECT_NEAR(v, std::round(v), 1e-3) << what;
}

TEST_F(Painters, SegmentGeometryStaysOnWholeDevicePixels) {
    struct Case {
        float px;
        double seg, seg_gap, col_gap;  // device pixels
        float h;
        int count;
    };
    const Case cases[] = {
        {1.0f, 3, 1, 5, 100, 25},   // (100 + 1) / 4
        {1.5f, 5, 2, 8, 100, 21},   // (150 + 2) / 7
        {2.0f, 6, 2, 10, 100, 25},  // (200 + 2) / 8
        {1.0f, 3, 1, 5, 10, 4},     // (10 + 1) / 4 = 2, raised to 4
        {1.5f, 5, 2, 8, 10, 4},     // (15 + 2) / 7 = 2, raised to 4
        {1.0f, 3, 1, 5, 99, 25},    // (99 + 1) / 4, exactly 25
        {0.5f, 2, 1, 3, 100, 17},   // halves round up: 1.5 -> 2, 0.5 -> 1, 2.5 -> 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "px " << c.px << " h " << c.h);
        ui::set_pixel_scale(c.px);
        const ui::SegmentGeom g = ui::meter_geom(30, c.h);
        EXPECT_NEAR(device(g.seg_h, c.px), c.seg, 1e-4);
        EXPECT_NEAR(device(g.pitch - g.seg_h, c.px), c.seg_gap, 1e-4);
        EXPECT_NEAR(device(g.gap, c.px), c.col_gap, 1e-4);
        expect_whole(device(g.col_w, c.px), "column width");
        EXPECT_LE(2 * g.col_w + g.gap, 30 + 1e-4);
        EXPECT_GT(2 * g.col_w + g.gap, 30 - 2 / c.px);
        EXPECT_EQ(g.count, c.count);

        const ui::SegmentGeom s = ui::strip_meter_geom(5.3f, c.h);
        EXPECT_EQ(s.count, g.count);
        EXPECT_FLOAT_EQ(s.seg_h, g.seg_h);
        EXPECT_FLOAT_EQ(s.pitch, g.pitch);
        expect_whole(device(s.col_w, c.px), "strip column width");
        EXPECT_LE(s.col_w, 5.3f);
        EXPECT_GT(s.col_w, 5.3f - 1 / c.px);
    }
}

TEST_F(Painters, SegmentCountsFollowLevelAndPeakHold) {
    struct Case {
        float level, peak;
        int lit, peak_index;
    };
    const int n = 25;
    const Case cases[] = {
        {-66, -66, 0, -1},   // the floor lights nothing
        {0, 0, n, n - 1},    // full scale lights every segment
        {-33, -65, 13, -1},  // 12.5 rounds away from zero; q = 1/66 is below 0.02
        {-60, -60, 2, 2},    // 6/66 * 25 = 2.27
        {-80, -70, 0, -1},   // below the floor
        {6, 3, n, n - 1},    // above full scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " peak " << c.peak);
        ui::g_meter_l.value = c.level;
        ui::g_meter_l.peak = c.peak;
        ui::g_meter_r = analyzer::PeakMeter{};
        int lit[2] = {-5, -5}, peak[2] = {-5, -5};
        ui::meter_segments(n, lit, peak);
        EXPECT_EQ(lit[0], c.lit);
        EXPECT_EQ(peak[0], c.peak_index);
        EXPECT_EQ(lit[1], 0);
        EXPECT_EQ(peak[1], -1);

        ui::g_strip_meter[3].value = c.level;
        ui::g_strip_meter[3].peak = c.peak;
        int sl = -5, sp = -5;
        ui::strip_segments(3, n, &sl, &sp);
        EXPECT_EQ(sl, c.lit);
        EXPECT_EQ(sp, c.peak_index);
    }
    // Channels are independent, and no module beyond the eight has a meter.
    ui::g_meter_r.value = 0;
    int lit[2], peak[2];
    ui::meter_segments(n, lit, peak);
    EXPECT_EQ(lit[1], n);
    for (int module : {-1, 8, 100}) {
        int sl = -5, sp = -5;
        ui::strip_segments(module, n, &sl, &sp);
        EXPECT_EQ(sl, 0);
        EXPECT_EQ(sp, -1);
    }
}

TEST_F(Painters, TitleColourRunsBackwardsThroughTheModuleColours) {
    EXPECT_EQ(ui::title_color(0, 8, 0.0), theme::module_color(0));
    EXPECT_EQ(ui::title_color(0, 8, 0.75), theme::module_color(7));
    // One whole cycle every 6 seconds.
    EXPECT_EQ(ui::title_color(3, 8, 6.0), ui::title_color(3, 8, 0.0));
    // The last of 8 characters sits 0.7 of the cycle on: 5.6 colours, between 5 and 6.
    EXPECT_EQ(ui::title_color(7, 8, 0.0),
              theme::mix(theme::module_color(5), theme::module_color(6), 0.6f));
    // A single character counts as spread over one step.
    EXPECT_EQ(ui::title_color(0, 1, 0.0), theme::module_color(0));
    theme::set_dark(false);
    EXPECT_EQ(ui::title_color(0, 8, 0.75), theme::mix(theme::module_color(7), 0xff000000, 0.1f));
}

// An opaque pixel is its own colour in cairo's premultiplied format.
std::uint32_t px_of(Surface& s, int x, int y) {
    EXPECT_EQ(s.alpha(x, y), 255) << x << "," << y;
    return s.px(x, y);
}

TEST_F(Painters, MeterImageShowsGreenAmberRedFromTheBottom) {
    // 30 x 100 at px 1: columns 12 wide at x 0 and 17, segments 3 high with 1-pixel gaps.
    const ui::SegmentGeom g = ui::meter_geom(30, 100);
    ASSERT_EQ(g.count, 25);
    ASSERT_EQ(g.col_w, 12);
    ASSERT_EQ(g.gap, 5);
    Surface lit(30, 100);
    ui::paint_meters(1, 30, 100);
    // Segment k occupies rows 100 - 4k + 1 ... + 2.
    auto row = [](int k) { return 100 - 4 * k + 2; };
    for (int x : {1, 11, 18, 28}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(px_of(lit, x, row(1)), 0xff3be25au);
        EXPECT_EQ(px_of(lit, x, row(19)), 0xff3be25au);  // p = 0.75, not above
        EXPECT_EQ(px_of(lit, x, row(20)), 0xffffd21fu);  // p = 0.79
        EXPECT_EQ(px_of(lit, x, row(22)), 0xffffd21fu);  // p = 0.875
        EXPECT_EQ(px_of(lit, x, row(23)), 0xffff3b3bu);  // p = 0.917
        EXPECT_EQ(px_of(lit, x, row(25)), 0xffff3b3bu);
        EXPECT_EQ(lit.alpha(x, 100 - 4), 0);  // gap between segments 1 and 2
        EXPECT_EQ(lit.alpha(x, 0), 0);        // above the top segment
    }
    for (int x : {12, 16, 29}) EXPECT_EQ(lit.alpha(x, row(1)), 0) << x;  // between columns

    Surface unlit(30, 100);
    ui::paint_meters(0, 30, 100);
    const std::uint32_t cell = theme::colors()[19];
    EXPECT_EQ(px_of(unlit, 1, row(1)), theme::mix(cell, 0xff3be25a, 0.10f));
    EXPECT_EQ(px_of(unlit, 1, row(25)), theme::mix(cell, 0xffff3b3b, 0.10f));
    Surface bright(30, 100);
    ui::paint_meters(2, 30, 100);
    EXPECT_EQ(px_of(bright, 18, row(1)), theme::mix(0xff3be25a, 0xffffffff, 0.45f));

    theme::set_dark(false);
    Surface light(30, 100);
    ui::paint_meters(0, 30, 100);
    EXPECT_EQ(px_of(light, 1, row(1)), theme::mix(theme::colors()[19], 0xff3be25a, 0.20f));
}

TEST_F(Painters, MeterImageAtFractionalScaleFillsWholeDevicePixels) {
    // Drawn at device scale 1.5 as the composer does: every segment row is fully covered or empty.
    ui::set_pixel_scale(1.5f);
    const ui::SegmentGeom g = ui::meter_geom(30, 100);
    Surface s(45, 150);
    cairo_scale(s.cr, 1.5, 1.5);
    ui::paint_meters(1, 30, 100);
    int covered = 0;
    for (int y = 0; y < 150; ++y) {
        const int a = s.alpha(2, y);
        EXPECT_TRUE(a == 0 || a == 255) << "row " << y << " alpha " << a;
        covered += a == 255;
    }
    EXPECT_EQ(covered, g.count * 5);
    EXPECT_EQ(s.px(2, 149), 0xff3be25au);
}

TEST_F(Painters, StripMeterBrightensTowardsTheTop) {
    const ui::SegmentGeom g = ui::strip_meter_geom(5, 100);
    ASSERT_EQ(g.count, 25);
    auto row = [](int k) { return 100 - 4 * k + 2; };
    const std::uint32_t base = theme::module_color(2);
    Surface lit(5, 100);
    ui::paint_strip_meter(1, 2, 5, 100);
    EXPECT_EQ(px_of(lit, 2, row(1)), base);
    EXPECT_EQ(px_of(lit, 2, row(25)), theme::mix(base, 0xffffffff, 0.35f));
    EXPECT_EQ(px_of(lit, 4, row(13)), theme::mix(base, 0xffffffff, 0.5f * 0.35f));
    Surface bright(5, 100);
    ui::paint_strip_meter(2, 2, 5, 100);
    EXPECT_EQ(px_of(bright, 2, row(1)), theme::mix(base, 0xffffffff, 0.45f));
    Surface unlit(5, 100);
    ui::paint_strip_meter(0, 2, 5, 100);
    EXPECT_EQ(px_of(unlit, 2, row(1)), theme::mix(theme::colors()[19], base, 0.10f));
}

TEST_F(Painters, GlassFadesFromTopToBottom) {
    Surface s(100, 50);
    ui::paint_glass(100, 50);
    const int top = s.alpha(50, 0);
    EXPECT_NEAR(top, 0x0d, 1);
    EXPECT_LT(s.alpha(50, 25), top);
    EXPECT_EQ(s.alpha(50, 49), 0);
    EXPECT_EQ(s.alpha(0, 0), 0);  // rounded corner
    theme::set_dark(false);
    Surface light(100, 50);
    ui::paint_glass(100, 50);
    EXPECT_NEAR(light.alpha(50, 0), 0x24, 1);
}

TEST_F(Painters, GlyphIsWhiteAndLogoFillsItsSquare) {
    Surface g(30, 38);
    ui::paint_glyph("O", 20, 22, 38);
    int white = 0;
    for (int y = 0; y < 38; ++y)
        for (int x = 0; x < 30; ++x) white += g.px(x, y) == 0xffffffffu;
    EXPECT_GT(white, 10);
    // Vertically centred: nothing in the top and bottom rows.
    for (int x = 0; x < 30; ++x) {
        EXPECT_EQ(g.alpha(x, 0), 0);
        EXPECT_EQ(g.alpha(x, 37), 0);
    }

    Surface logo(48, 48);
    ui::paint_logo(32);
    EXPECT_GT(logo.painted(), 0);
    for (int i = 32; i < 48; ++i) {
        EXPECT_EQ(logo.alpha(i, 10), 0);
        EXPECT_EQ(logo.alpha(10, i), 0);
    }
}

}  // namespace
