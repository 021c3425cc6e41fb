/*
 * Checks the gfx shape calls by drawing on small cairo surfaces and reading single pixels or
 * counts of painted ones. A new Surface becomes the target at once, so drawing goes to the latest
 * one unless a test switches with set_context. Samples sit well inside or outside a shape where
 * exact values are expected, and antialiased edges get loose bounds. Several tests end with
 * degenerate input on a fresh surface that must stay blank.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/gfx.h"
#include "tests/gfx/surface.h"

namespace {

constexpr std::uint32_t kWhite = 0xffffffff;

TEST(GfxShapes, ColourBytesReachThePixelUnchanged) {
    Surface s(4, 4);
    gfx::fill_rect({0, 0, 4, 4}, 0xff336699);
    EXPECT_EQ(s.px(2, 2), 0xff336699u);
}

TEST(GfxShapes, StrokeRoundRectCoversExactlyTheOuterBand) {
    Surface s(20, 20);
    // The stroke lies wholly inside the rect: width 2 on 5..15 leaves the hole 7..13, so 100 - 36
    // = 64 pixels are painted.
    gfx::stroke_round_rect({5, 5, 10, 10}, 0, kWhite, 2);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool in_rect = x >= 5 && x < 15 && y >= 5 && y < 15;
            const bool in_hole = x >= 7 && x < 13 && y >= 7 && y < 13;
            EXPECT_EQ(s.alpha(x, y), in_rect && !in_hole ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(GfxShapes, RoundedStrokeStaysInsideItsRect) {
    for (float width : {1.0f, 3.0f, 6.0f}) {
        Surface s(40, 40);
        gfx::stroke_round_rect({10, 10, 20, 14}, 5, kWhite, width);
        int inside = 0;
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool in_rect = x >= 10 && x < 30 && y >= 10 && y < 24;
                if (!in_rect) {
                    EXPECT_EQ(s.alpha(x, y), 0) << width << " at " << x << "," << y;
                }
                // Counts partly covered pixels too; the total only proves that something was
                // drawn, since a blank surface would pass the outside check.
                inside += in_rect && s.alpha(x, y) > 0;
            }
        }
        EXPECT_GT(inside, 40) << width;
    }
}

TEST(GfxShapes, RadiusIsClampedToAPill) {
    Surface big(60, 20), half(60, 20), square(60, 20);
    // The last Surface constructed is the current target, so each one must be selected before its
    // fill.
    gfx::set_context(big.cr);
    gfx::fill_round_rect({5, 5, 40, 10}, 50, kWhite);
    gfx::set_context(half.cr);
    gfx::fill_round_rect({5, 5, 40, 10}, 5, kWhite);
    gfx::set_context(square.cr);
    gfx::fill_round_rect({5, 5, 40, 10}, 0, kWhite);

    // Radius 50 is cut to half the shorter side, 10 / 2 = 5, and so must match the fill with
    // radius 5 pixel for pixel.
    EXPECT_TRUE(big.same_pixels(half));
    EXPECT_EQ(big.alpha(5, 5), 0);     // corner cut off
    EXPECT_EQ(big.alpha(25, 5), 255);  // flat top edge
    EXPECT_EQ(big.alpha(46, 10), 0);   // nothing beyond the rect
    EXPECT_EQ(square.alpha(5, 5), 255);
    EXPECT_EQ(square.alpha(44, 14), 255);
    EXPECT_EQ(square.painted(), 400);
}

TEST(GfxShapes, ArcAnglesRunClockwiseFromTwelve) {
    Surface s(100, 100);
    gfx::stroke_arc(50, 50, 30, 0, 90, kWhite, 4);
    auto at = [&](double deg) {
        // Cosine and sine put 0 degrees at three o'clock, and y grows downwards, so taking off 90
        // moves 0 to twelve: at(0) samples (50, 20).
        const double a = (deg - 90) * M_PI / 180;
        return s.alpha(static_cast<int>(std::lround(50 + 30 * std::cos(a))),
                       static_cast<int>(std::lround(50 + 30 * std::sin(a))));
    };
    EXPECT_EQ(at(0), 255);   // 12 o'clock
    EXPECT_EQ(at(45), 255);  // upper right
    EXPECT_EQ(at(85), 255);
    EXPECT_EQ(at(135), 0);
    EXPECT_EQ(at(180), 0);
    EXPECT_EQ(at(270), 0);
    EXPECT_EQ(at(315), 0);
    // The cap extends 2 units back from x = 50, so column 48 is partly covered while column 45 is
    // out of reach.
    EXPECT_GT(s.alpha(48, 20), 100);  // the round cap reaches back past 12 o'clock
    EXPECT_EQ(s.alpha(45, 20), 0);    // by half the width only

    Surface ring(100, 100);
    // A full turn that does not start at 0 must still close; the samples step round the whole ring
    // to find a gap.
    gfx::stroke_arc(50, 50, 30, 10, 370, kWhite, 4);
    for (int deg = 0; deg < 360; deg += 15) {
        const double a = deg * M_PI / 180;
        EXPECT_EQ(ring.alpha(static_cast<int>(std::lround(50 + 30 * std::cos(a))),
                             static_cast<int>(std::lround(50 + 30 * std::sin(a)))),
                  255)
            << deg;
    }
    EXPECT_EQ(ring.alpha(50, 50), 0);

    Surface none(100, 100);
    // An empty sweep, an end before the start and a zero radius each draw nothing.
    gfx::stroke_arc(50, 50, 30, 90, 90, kWhite, 4);
    gfx::stroke_arc(50, 50, 30, 90, 10, kWhite, 4);
    gfx::stroke_arc(50, 50, 0, 0, 90, kWhite, 4);
    EXPECT_EQ(none.painted(), 0);
}

TEST(GfxShapes, ClipIsPushedAndPopped) {
    Surface s(20, 20);
    gfx::push_clip({0, 0, 10, 10});
    gfx::push_clip({5, 0, 10, 20});  // intersects: 5..10 x 0..10
    gfx::fill_rect({0, 0, 20, 20}, 0xffff0000);
    gfx::pop_clip();
    // The two clips meet in 5 x 10 = 50 pixels; after one pop the first clip alone gives 10 x 10 =
    // 100.
    EXPECT_EQ(s.painted(), 50);
    gfx::fill_rect({0, 0, 20, 20}, 0xff00ff00);
    gfx::pop_clip();
    EXPECT_EQ(s.painted(), 100);
    EXPECT_EQ(s.px(7, 7), 0xff00ff00u);
    // With both clips popped, the fill reaches all 20 x 20 = 400 pixels.
    gfx::fill_rect({0, 0, 20, 20}, 0xff0000ff);
    EXPECT_EQ(s.painted(), 400);
}

TEST(GfxShapes, ClearReplacesEveryPixelAndKeepsTheState) {
    Surface s(10, 10);
    gfx::fill_rect({0, 0, 10, 10}, kWhite);
    gfx::push_clip({0, 0, 5, 5});
    gfx::clear(0x80000000);  // translucent black replaces, not blends
    // (9, 9) lies outside the 5 x 5 clip, so clear must ignore the clip without removing it.
    EXPECT_EQ(s.px(9, 9), 0x80000000u);
    EXPECT_EQ(s.px(0, 0), 0x80000000u);
    gfx::fill_rect({0, 0, 10, 10}, 0xff00ff00);  // still clipped, normal operator again
    gfx::pop_clip();
    EXPECT_EQ(s.px(2, 2), 0xff00ff00u);
    EXPECT_EQ(s.px(7, 7), 0x80000000u);
}

TEST(GfxShapes, GradientsRunFromTopToBottomEdge) {
    Surface s(10, 100);
    gfx::fill_rect_vgrad({0, 0, 10, 100}, 0xffff0000, 0xff0000ff);
    // Shifting by 16 extracts red and the low byte is blue, so the top row must be nearly pure red
    // and the bottom row nearly pure blue.
    EXPECT_GT((s.px(5, 0) >> 16) & 0xff, 250u);
    EXPECT_GT(s.px(5, 99) & 0xff, 250u);
    const std::uint32_t mid = s.px(5, 50);
    EXPECT_NEAR(static_cast<int>((mid >> 16) & 0xff), 127, 4);
    EXPECT_NEAR(static_cast<int>(mid & 0xff), 127, 4);

    Surface r(40, 40);
    gfx::fill_round_rect_vgrad({0, 0, 40, 40}, 10, 0xff000000, kWhite);
    EXPECT_EQ(r.alpha(0, 0), 0);
    // Row 1 has its centre at 1.5 / 40 of the way, about 10 of 255, and row 38 at 38.5 / 40, about
    // 245. Column 20 keeps clear of the rounded corners.
    EXPECT_LE(r.px(20, 1) & 0xff, 12u);
    EXPECT_GT(r.px(20, 38) & 0xff, 240u);
}

TEST(GfxShapes, FillUnderShadesBelowTheLine) {
    Surface s(40, 40);
    // Flat x, y pairs: the line rises from (0, 20) to its peak at (20, 10) and falls to (40, 20).
    // At x = 2 it is at y = 19, so row 15 is still above it.
    const float pts[] = {0, 20, 20, 10, 40, 20};
    gfx::fill_under(pts, 3, 40, 0xffff0000, 0xff0000ff);
    EXPECT_EQ(s.alpha(20, 5), 0);  // above the peak
    EXPECT_EQ(s.alpha(2, 15), 0);  // above the line near its start
    EXPECT_EQ(s.alpha(20, 12), 255);
    EXPECT_EQ(s.alpha(2, 38), 255);
    EXPECT_GT((s.px(20, 11) >> 16) & 0xff, 240u);  // top colour at the highest point
    EXPECT_GT(s.px(20, 39) & 0xff, 240u);          // bottom colour at the base

    Surface none(40, 40);
    // A single point spans no line, so neither call may paint.
    gfx::fill_under(pts, 1, 40, kWhite, kWhite);
    gfx::polyline(pts, 1, kWhite, 3);
    EXPECT_EQ(none.painted(), 0);
}

TEST(GfxShapes, LinesCirclesAndTriangles) {
    Surface s(40, 40);
    gfx::line(10, 5, 30, 5, kWhite, 4);
    EXPECT_EQ(s.alpha(20, 5), 255);
    EXPECT_GT(s.alpha(9, 5), 0);  // round cap
    gfx::fill_circle(20, 20, 5, kWhite);
    EXPECT_EQ(s.alpha(20, 20), 255);
    EXPECT_EQ(s.alpha(20, 27), 0);
    gfx::stroke_circle(20, 20, 12, kWhite, 2);
    // Radius 12 and width 2 cover distances 11 to 13 from the centre; row 28 falls in the gap
    // between the disc and this ring.
    EXPECT_GT(s.alpha(20, 32), 200);
    EXPECT_EQ(s.alpha(20, 28), 0);
    const float pts[] = {2, 38, 10, 30, 18, 38};
    gfx::polyline(pts, 3, kWhite, 2);
    EXPECT_GT(s.alpha(10, 31), 150);
    gfx::fill_triangle(30, 30, 39, 30, 39, 39, kWhite);
    // The long side runs from (30, 30) to (39, 39); (37, 32) is on the filled side of it and (31,
    // 38) on the other.
    EXPECT_EQ(s.alpha(37, 32), 255);
    EXPECT_EQ(s.alpha(31, 38), 0);

    Surface none(40, 40);
    gfx::fill_circle(20, 20, 0, kWhite);
    gfx::stroke_circle(20, 20, -3, kWhite, 2);
    EXPECT_EQ(none.painted(), 0);
}

TEST(GfxShapes, NothingIsDrawnWithoutATarget) {
    Surface s(40, 40);
    // Takes away the target the Surface has just set. Each call below must then do nothing, and
    // clip push and pop must cope as well.
    gfx::set_context(nullptr);
    EXPECT_FALSE(gfx::begin());
    const float pts[] = {0, 0, 40, 40};
    gfx::clear(kWhite);
    gfx::fill_rect({0, 0, 40, 40}, kWhite);
    gfx::fill_round_rect({0, 0, 40, 40}, 4, kWhite);
    gfx::stroke_round_rect({0, 0, 40, 40}, 4, kWhite, 2);
    gfx::fill_rect_vgrad({0, 0, 40, 40}, kWhite, kWhite);
    gfx::fill_circle(20, 20, 10, kWhite);
    gfx::line(0, 0, 40, 40, kWhite, 3);
    gfx::polyline(pts, 2, kWhite, 3);
    gfx::fill_under(pts, 2, 40, kWhite, kWhite);
    gfx::fill_triangle(0, 0, 40, 0, 0, 40, kWhite);
    gfx::stroke_arc(20, 20, 10, 0, 360, kWhite, 2);
    gfx::push_clip({0, 0, 10, 10});
    gfx::pop_clip();
    gfx::text({0, 0, 40, 40}, "Hi", 14, kWhite);
    EXPECT_EQ(gfx::text_wrapped({0, 0, 40, 40}, "Hi there", 14, kWhite), 0.0f);
    // With the target back, the surface must still be blank: nothing was kept for later drawing.
    gfx::set_context(s.cr);
    EXPECT_TRUE(gfx::begin());
    EXPECT_EQ(s.painted(), 0);
}

}  // namespace
