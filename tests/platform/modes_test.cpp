/*
 * Feeds fixed numbers to the window geometry functions and compares the results with worked-out
 * values, without opening a window. Three shapes run through the tables: 1180x780 for the full
 * window, 1180x330 when collapsed and 420x132 when compact. Most tests are tables whose label is
 * printed on a mismatch. Two functions depend on earlier calls: steady_box through the SteadyBox
 * it is handed again, position_fix through the number of tries its caller counts, so their calls
 * must run in the order shown. Times are passed in as plain numbers, so nothing here waits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/internal/geometry.h"

namespace {

using platform::Box;
using platform::Edge;
using platform::Point;
using platform::Size;

// A box of zero size stands for a usable area that could not be read; the functions then apply no
// screen limit instead of shrinking the window to nothing.
constexpr Box kNoBounds{};

// A stored size is taken only if both sides are large enough; one side too small drops the whole
// size for the default of the current shape. What remains is limited to the usable area and fitted
// to the shape's aspect.
TEST(WantedSize, StoredSizeFallbackLimitAndFit) {
    struct Case {
        const char* what;
        bool compact, collapsed;
        Size stored;
        Box usable;
        Size want;
    };
    const Box big{0, 0, 2560, 1440};
    // Fitting keeps the largest box of the right aspect inside the given one: 1300 wide would need
    // a height of 859, so 780 high decides and the width becomes 1180. A width 2 pixels off, 1182,
    // is left as it is. On a 728 high area the height ends at 668, 60 less, and 668 * 1180 / 780 =
    // 1010.6 rounds to 1011.
    const Case cases[] = {
        {"never stored", false, false, {0, 0}, big, {1180, 780}},
        {"589 wide falls back", false, false, {589, 780}, big, {1180, 780}},
        {"589 wide falls back collapsed", false, true, {589, 330}, big, {1180, 330}},
        {"590 accepted, fitted", false, false, {590, 390}, big, {590, 390}},
        {"119 high falls back", false, false, {900, 119}, big, {1180, 780}},
        {"1182x780 kept", false, false, {1182, 780}, big, {1182, 780}},
        {"1300x780 fitted", false, false, {1300, 780}, big, {1180, 780}},
        {"taller box fitted", false, false, {1180, 900}, big, {1180, 780}},
        {"small usable area", false, false, {0, 0}, {0, 0, 1366, 728}, {1011, 668}},
        {"limited stored size", false, false, {2000, 1300}, {0, 0, 1366, 728}, {1011, 668}},
        {"unknown bounds keep the stored size",
         false,
         false,
         {2400, 1586},
         kNoBounds,
         {2400, 1586}},
        {"collapsed keeps its aspect", false, true, {1770, 495}, big, {1770, 495}},
        {"compact never stored", true, false, {0, 0}, big, {420, 132}},
        {"compact without bounds", true, false, {100, 50}, kNoBounds, {420, 132}},
        {"compact 419 falls back", true, false, {419, 200}, big, {420, 132}},
        {"compact stored size fitted", true, false, {840, 400}, big, {840, 264}},
        {"compact ignores collapsed", true, true, {630, 198}, big, {630, 198}},
    };
    for (const Case& c : cases) {
        const Size got = platform::wanted_size(c.compact, c.collapsed, c.stored, c.usable);
        EXPECT_EQ(got.w, c.want.w) << c.what;
        EXPECT_EQ(got.h, c.want.h) << c.what;
    }
}

// Collapsing changes only the height, so the minimum width stays 590 while the minimum height
// drops from 780 / 2 = 390 to 330 / 2 = 165.
TEST(WantedSize, NormalMinimumIsHalfTheReference) {
    EXPECT_EQ(platform::normal_min_size(false).w, 590);
    EXPECT_EQ(platform::normal_min_size(false).h, 390);
    EXPECT_EQ(platform::normal_min_size(true).w, 590);
    EXPECT_EQ(platform::normal_min_size(true).h, 165);
}

// A stored position is used only if it still lies on one of the displays. Otherwise windows from
// 600 wide are centred on display 0 and narrower ones go to its lower right corner, 24 pixels from
// both edges: 1920 - 420 - 24 = 1476 and 1040 - 132 - 24 = 884.
TEST(Place, StoredPositionCentreOrCorner) {
    const std::vector<Box> one{{0, 0, 1920, 1040}};
    const std::vector<Box> two{{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        Point stored;
        Size size;
        const std::vector<Box>* displays;
        Point want;
    };
    // The cases hold pointers to these lists, so the lists must outlive the table.
    const std::vector<Box> none;
    const std::vector<Box> offset{{100, 50, 1600, 900}};
    // An empty first display is not replaced by the second one: the expected corner, 1080 - 132 -
    // 24 = 924, belongs to an assumed 1920x1080 screen at the origin. The empty list gives the
    // same screen, hence the centred y of (1080 - 780) / 2 = 150.
    const std::vector<Box> unreadable_first{{0, 0, 0, 0}, {0, 0, 1280, 1024}};
    // Horizontally the middle of the window decides: x = 1330 puts it at 1330 + 590 = 1920, just
    // off the display, and x = -590 puts it at 0, just on it. Vertically it is a point near the
    // top edge, since y = -8 is accepted and y = -20 is not, although the middle would then be at
    // 370.
    const Case cases[] = {
        {"stored position on display 0", {200, 100}, {1180, 780}, &one, {200, 100}},
        {"stored position on display 1", {2000, 40}, {1180, 780}, &two, {2000, 40}},
        {"never placed: centred", {-1, -1}, {1180, 780}, &one, {370, 130}},
        {"never placed compact: corner", {-1, -1}, {420, 132}, &one, {1476, 884}},
        {"one coordinate -1 counts as never placed", {-1, 300}, {1180, 780}, &one, {370, 130}},
        {"monitor gone: centred", {2000, 40}, {1180, 780}, &one, {370, 130}},
        {"monitor gone compact: corner", {2600, 900}, {420, 132}, &one, {1476, 884}},
        {"centre above the display", {200, -20}, {1180, 780}, &one, {370, 130}},
        {"right edge exclusive", {1920 - 590, 100}, {1180, 780}, &one, {370, 130}},
        {"left edge inclusive", {-590, 100}, {1180, 780}, &one, {-590, 100}},
        {"negative coordinates other than -1", {-5, -8}, {1180, 780}, &one, {-5, -8}},
        {"600 wide is centred", {-1, -1}, {600, 200}, &one, {660, 420}},
        {"599 wide goes to the corner", {-1, -1}, {599, 200}, &one, {1297, 816}},
        {"display 0 offset", {-1, -1}, {420, 132}, &offset, {1256, 794}},
        {"no display readable", {-1, -1}, {1180, 780}, &none, {370, 150}},
        {"first display unreadable", {-1, -1}, {420, 132}, &unreadable_first, {1476, 924}},
    };
    for (const Case& c : cases) {
        const Point got = platform::place_target(c.stored, c.size, *c.displays);
        EXPECT_EQ(got.x, c.want.x) << c.what;
        EXPECT_EQ(got.y, c.want.y) << c.what;
    }
}

// The reported position never changes here, so the error stays at 1 and 22 pixels and only the
// limit on tries can end the loop.
TEST(Place, FrameOffsetStopsBeingCorrectedAfterFiveTries) {
    // A window manager that puts the client area below its frame whatever was asked for.
    const Point want{300, 200};
    const Point got{want.x + 1, want.y + 22};
    Point request = want;
    int tries = 0;
    for (;;) {
        Point next;
        if (!platform::position_fix(request, want, got, tries, &next)) break;
        // Each correction moves the request by the error seen.
        EXPECT_EQ(next.x, request.x - 1);
        EXPECT_EQ(next.y, request.y - 22);
        request = next;
        ++tries;
        // Keeps the test from running forever if position_fix never gives up.
        ASSERT_LE(tries, 10);
    }
    EXPECT_EQ(tries, 5);
}

// The tolerance holds per axis: 2 pixels off on both is accepted, 3 off on one is not. The new
// request is the old one minus the error, 10 - 3 = 7, and the axis without an error stays put.
// Tries 0 to 4 may correct, try 5 may not.
TEST(Place, PositionWithinTwoPixelsIsLeftAlone) {
    Point next{};
    EXPECT_FALSE(platform::position_fix({10, 10}, {10, 10}, {12, 8}, 0, &next));
    EXPECT_TRUE(platform::position_fix({10, 10}, {10, 10}, {13, 10}, 0, &next));
    EXPECT_EQ(next.x, 7);
    EXPECT_EQ(next.y, 10);
    EXPECT_TRUE(platform::position_fix({10, 10}, {10, 10}, {10, 7}, 4, &next));
    EXPECT_FALSE(platform::position_fix({10, 10}, {10, 10}, {10, 7}, 5, &next));
}

// The side that was dragged leads and the other follows from the aspect; the result is then raised
// to the minimum or cut to the usable area.
TEST(AspectSnap, LeadingAxisMinimumAndBounds) {
    const Size full{1180, 780}, compact{420, 132};
    const Size full_min{590, 390}, compact_min{420, 132};
    const Box screen{0, 0, 1920, 1040};
    struct Case {
        const char* what;
        Size now, last, aspect, min;
        Box usable;
        Size want;
    };
    // A width of 1400 gives 1400 * 780 / 1180 = 925, a height of 900 gives 900 * 1180 / 780 =
    // 1362. A width of 1900 would need 1256 rows, more than the 1040 available, so the height is
    // capped there and the width recomputed as 1573. With a zero aspect there is no ratio to keep,
    // and the size passes through unchanged.
    const Case cases[] = {
        {"width dragged", {1400, 780}, {1180, 780}, full, full_min, screen, {1400, 925}},
        {"height dragged", {1180, 900}, {1180, 780}, full, full_min, screen, {1362, 900}},
        {"tie goes to the width", {1298, 858}, {1180, 780}, full, full_min, screen, {1298, 858}},
        {"both, width more", {1300, 800}, {1180, 780}, full, full_min, screen, {1300, 859}},
        {"below the minimum", {500, 300}, {1180, 780}, full, full_min, screen, {590, 390}},
        {"beyond the screen", {1900, 780}, {1180, 780}, full, full_min, screen, {1573, 1040}},
        {"unknown bounds", {1900, 780}, {1180, 780}, full, full_min, kNoBounds, {1900, 1256}},
        {"compact wider", {630, 132}, {420, 132}, compact, compact_min, screen, {630, 198}},
        {"compact narrower", {300, 132}, {420, 132}, compact, compact_min, screen, {420, 132}},
        {"no aspect yet", {700, 500}, {0, 0}, {0, 0}, full_min, screen, {700, 500}},
    };
    for (const Case& c : cases) {
        const Size got = platform::aspect_snap(c.now, c.last, c.aspect, c.min, c.usable);
        EXPECT_EQ(got.w, c.want.w) << c.what;
        EXPECT_EQ(got.h, c.want.h) << c.what;
    }
}

// The sensitive band is 10 pixels deep along each side, and a corner reaches 18 pixels along it.
// So (17, 9) is still the corner and (18, 9) already the top edge, while (w - 11, h - 11) lies
// near the corner but outside both bands.
TEST(EdgeZones, CornersEdgesAndInside) {
    const int w = 420, h = 132;
    struct Case {
        int x, y;
        Edge want;
        int cursor;
    };
    // Opposite corners share a cursor because they resize along the same diagonal: 0 and 1 for the
    // diagonals, 2 for left and right, 3 for top and bottom, -1 for none.
    const Case cases[] = {
        {5, 5, Edge::TopLeft, 0},
        {17, 9, Edge::TopLeft, 0},
        {9, 17, Edge::TopLeft, 0},
        {w - 5, 5, Edge::TopRight, 1},
        {w - 18, 9, Edge::TopRight, 1},
        {w - 10, 17, Edge::TopRight, 1},
        {5, h - 5, Edge::BottomLeft, 1},
        {17, h - 10, Edge::BottomLeft, 1},
        {9, h - 18, Edge::BottomLeft, 1},
        {w - 5, h - 5, Edge::BottomRight, 0},
        {w - 10, h - 18, Edge::BottomRight, 0},
        {w / 2, 5, Edge::Top, 3},
        {18, 9, Edge::Top, 3},
        {w / 2, h - 5, Edge::Bottom, 3},
        {5, h / 2, Edge::Left, 2},
        {9, 18, Edge::Left, 2},
        {w - 5, h / 2, Edge::Right, 2},
        {w - 10, 18, Edge::Right, 2},
        {w / 2, 10, Edge::None, -1},
        {10, h / 2, Edge::None, -1},
        {w - 11, h - 11, Edge::None, -1},
        {w / 2, h / 2, Edge::None, -1},
    };
    for (const Case& c : cases) {
        const Edge e = platform::edge_at(c.x, c.y, w, h);
        EXPECT_EQ(e, c.want) << c.x << "," << c.y;
        EXPECT_EQ(platform::edge_cursor_of(e), c.cursor) << c.x << "," << c.y;
    }
}

// A maximize first shows up as a new size, the maximized state only on a later pass: the
// geometry to restore is the last one that held still, not that passing size.
TEST(SteadyGeometry, OnlyAGeometryThatHeldStillCounts) {
    // Carries the last geometry from call to call, so every call below depends on the ones before
    // it.
    platform::SteadyBox s;
    const Box normal{200, 150, 1000, 661}, big{0, 21, 2600, 1579};
    Box out;
    EXPECT_FALSE(platform::steady_box(&s, normal, 1000, &out));
    EXPECT_FALSE(platform::steady_box(&s, normal, 1000 + platform::kSteadyMs - 1, &out));
    // The wait counts from the first sighting at 1000 and ends exactly at kSteadyMs, not one
    // millisecond later.
    ASSERT_TRUE(platform::steady_box(&s, normal, 1000 + platform::kSteadyMs, &out));
    EXPECT_EQ(out.w, 1000);
    EXPECT_EQ(out.x, 200);
    // The maximized size for two passes, 40 ms apart, before the state is reported.
    EXPECT_FALSE(platform::steady_box(&s, big, 2000, &out));
    EXPECT_FALSE(platform::steady_box(&s, big, 2040, &out));
    // A one-pixel move starts the wait again.
    EXPECT_FALSE(platform::steady_box(&s, {201, 150, 1000, 661}, 3000, &out));
    EXPECT_FALSE(platform::steady_box(&s, {201, 150, 1000, 661}, 3100, &out));
}

// A check_due of 0 means that no check is pending; any other value holds the restore back, even
// when that time has already passed.
TEST(StateRestore, WaitsForTheChecksToEnd) {
    struct Case {
        int pending;
        std::uint64_t due, check_due, now;
        bool want;
    } cases[] = {
        {1, 1600, 0, 1600, true},      // due, nothing else pending
        {1, 1600, 0, 1599, false},     // not yet due
        {1, 1600, 1700, 1650, false},  // a position check still to come
        {1, 1600, 1700, 1800, false},  // overdue check: it runs first, this pass
        {0, 0, 0, 5000, false},        // nothing to restore
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::state_restore_now(c.pending, c.due, c.check_due, c.now), c.want)
            << c.pending << " due " << c.due << " check " << c.check_due << " now " << c.now;
}

}  // namespace
