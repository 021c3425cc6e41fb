/*
 * Computes window sizes, positions and edge zones from plain values. The size from wanted_size
 * feeds place_target, and once the window has moved, position_fix turns the remaining miss into a
 * new request; aspect_snap serves later resizes. Nothing is remembered here between calls: retry
 * counts, due times and the SteadyBox belong to the caller.
 */
#include "platform/internal/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform {
namespace {

constexpr int kRefW = 1180;
constexpr int kFullH = 780;
constexpr int kCollapsedH = 330;
constexpr int kCompactW = 420;
constexpr int kCompactH = 132;
// Below this a stored normal size is a leftover, not a choice.
constexpr int kMinStoredW = 590;
constexpr int kMinStoredH = 120;
// Room for the frame and panels the usable bounds do not account for.
constexpr int kBoundsSlackW = 20;
constexpr int kBoundsSlackH = 60;
constexpr int kCentreMinW = 600;
constexpr int kCornerMargin = 24;
constexpr int kMaxPosTries = 5;

int nearest(double v) {
    return static_cast<int>(std::lround(v));
}

// Right and bottom borders are exclusive, so a point on the seam of two adjacent displays belongs
// to just one.
bool contains(const Box& b, int x, int y) {
    return b.w > 0 && x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

}  // namespace

Size normal_min_size(bool collapsed) {
    const int ref_h = collapsed ? kCollapsedH : kFullH;
    // Full height: 590 * 780 / 1180 = 390; collapsed: 590 * 330 / 1180 = 165.
    const float h = static_cast<float>(kMinStoredW * ref_h) / static_cast<float>(kRefW);
    return {kMinStoredW, static_cast<int>(h)};
}

Size wanted_size(bool compact, bool collapsed, Size stored, Box usable) {
    const Size ref =
        compact ? Size{kCompactW, kCompactH} : Size{kRefW, collapsed ? kCollapsedH : kFullH};
    Size box = stored;
    // One side too small discards both, so a normal 1000x119 gives the whole reference and not a
    // mix.
    const bool unusable = compact ? (box.w < kCompactW || box.h < kCompactH)
                                  : (box.w < kMinStoredW || box.h < kMinStoredH);
    if (unusable) box = ref;
    if (usable.w > 0) {
        box.w = std::min(box.w, usable.w - kBoundsSlackW);
        box.h = std::min(box.h, usable.h - kBoundsSlackH);
    }
    // The smaller ratio keeps both sides inside the box: 1000x780 in the full view gives k = 1000
    // / 1180 and a fit of 1000x661.
    const double k =
        std::min(static_cast<double>(box.h) / ref.h, static_cast<double>(box.w) / ref.w);
    const Size fit{nearest(ref.w * k), nearest(k * ref.h)};
    // A stored size that already fits the aspect within rounding stays exactly as it was.
    if (std::abs(fit.w - box.w) <= 2 && std::abs(fit.h - box.h) <= 2) return box;
    return fit;
}

Point place_target(Point stored, Size size, const std::vector<Box>& displays) {
    if (stored.x != -1 && stored.y != -1) {
        // Only this point has to be visible: a 1180 px wide window stored at x = -500 tests x =
        // 90, which a display starting at 0 contains.
        const int px = stored.x + size.w / 2, py = stored.y + 10;
        for (const Box& d : displays)
            if (contains(d, px, py)) return stored;
    }
    Box d{0, 0, 1920, 1080};
    if (!displays.empty() && displays[0].w > 0) d = displays[0];
    if (size.w >= kCentreMinW) return {d.x + (d.w - size.w) / 2, d.y + (d.h - size.h) / 2};
    // On 1920x1080 a 420x132 window goes to 1476,924.
    return {d.x + d.w - size.w - kCornerMargin, d.y + d.h - size.h - kCornerMargin};
}

// Shifts the request by the miss: requested 100, wanted 100, landed at 108 gives 92. *next is
// written only on true.
bool position_fix(Point request, Point want, Point got, int tries, Point* next) {
    if (tries >= kMaxPosTries) return false;
    if (std::abs(got.x - want.x) <= 2 && std::abs(got.y - want.y) <= 2) return false;
    *next = {request.x + want.x - got.x, request.y + want.y - got.y};
    return true;
}

Size aspect_snap(Size now, Size last, Size aspect, Size min, Box usable) {
    if (aspect.w <= 0 || aspect.h <= 0 || now.w <= 0 || now.h <= 0) return now;
    const double aw = aspect.w, ah = aspect.h;
    Size r = now;
    // From 1180x780 to 1280x800 the width moved by 0.085 and the height by 0.026, so the width
    // leads and the height becomes 846. A tie goes to the width.
    if (std::abs(now.w - last.w) / aw >= std::abs(now.h - last.h) / ah)
        r.h = nearest(now.w * ah / aw);
    else
        r.w = nearest(now.h * aw / ah);
    if (r.w < min.w || r.h < min.h) {
        const double k = std::max(min.h / ah, min.w / aw);
        r = {nearest(aw * k), nearest(k * ah)};
    }
    // Checked after the minimum, so the bounds win when both cannot hold; rounding down keeps the
    // result inside them.
    if (usable.w > 0 && (r.w > usable.w || r.h > usable.h)) {
        const double k = std::min(usable.h / ah, usable.w / aw);
        r = {static_cast<int>(std::floor(aw * k)), static_cast<int>(std::floor(ah * k))};
    }
    return r;
}

bool steady_box(SteadyBox* s, Box now_box, std::uint64_t now, Box* out) {
    const bool same = s->any && s->seen.x == now_box.x && s->seen.y == now_box.y &&
                      s->seen.w == now_box.w && s->seen.h == now_box.h;
    if (!same) {
        s->seen = now_box;
        s->since = now;
        s->any = true;
        return false;
    }
    // First seen at 1000, the same box fails at 1299 and passes at 1300, then on every later call
    // until it changes.
    if (now - s->since < kSteadyMs) return false;
    *out = s->seen;
    return true;
}

bool state_restore_now(int pending, std::uint64_t due, std::uint64_t check_due, std::uint64_t now) {
    return pending != 0 && now >= due && check_due == 0;
}

Edge edge_at(int x, int y, int w, int h) {
    // Corners come first because their points also lie in the side strips. Each is an L, 10 px
    // deep and 18 px long: 15,5 is TopLeft, 15,15 is not.
    if ((y <= 9 && x < 18) || (x <= 9 && y < 18)) return Edge::TopLeft;
    if ((y <= 9 && x >= w - 18) || (x >= w - 10 && y < 18)) return Edge::TopRight;
    if ((y >= h - 10 && x < 18) || (x <= 9 && y >= h - 18)) return Edge::BottomLeft;
    if ((y >= h - 10 && x >= w - 18) || (x >= w - 10 && y >= h - 18)) return Edge::BottomRight;
    if (y < 10) return Edge::Top;
    if (y >= h - 10) return Edge::Bottom;
    if (x < 10) return Edge::Left;
    if (x >= w - 10) return Edge::Right;
    return Edge::None;
}

int edge_cursor_of(Edge e) {
    switch (e) {
        case Edge::TopLeft:
        case Edge::BottomRight:
            return 0;
        case Edge::TopRight:
        case Edge::BottomLeft:
            return 1;
        case Edge::Left:
        case Edge::Right:
            return 2;
        case Edge::Top:
        case Edge::Bottom:
            return 3;
        case Edge::None:
            break;
    }
    return -1;
}

}  // namespace platform
