// The arithmetic of the window modes, free of SDL calls: the size a mode asks for, where a window
// is placed, the position correction, the aspect snap and the borderless window's edge zones.
// Only for the files of platform/ and their tests.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// Screen pixels. A rectangle with a width of 0 or less is unknown.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};
struct Size {
    int w = 0, h = 0;
};
struct Point {
    int x = 0, y = 0;
};

// Smallest size of the normal window: half the reference.
Size normal_min_size(bool collapsed);
// The size a mode asks for: the stored size, or the reference when that is unusable, limited
// to the usable bounds of the first display when known, then fitted to the reference aspect.
Size wanted_size(bool compact, bool collapsed, Size stored, Box usable);
// Where a window of the given size goes: at the stored position when the point just below the
// middle of its top edge lies on one of the displays (usable bounds), else centred on the first
// display, or into its bottom-right corner when narrower than 600 px.
Point place_target(Point stored, Size size, const std::vector<Box>& displays);
// A corrected request when the window landed more than 2 px off the wanted position and fewer
// than five corrections were made; false otherwise.
bool position_fix(Point request, Point want, Point got, int tries, Point* next);
// The size a freely resized window snaps to: the axis that moved more (relative to the aspect)
// leads, never below the minimum, never beyond the usable bounds when known.
Size aspect_snap(Size now, Size last, Size aspect, Size min, Box usable);

// The normal window's geometry once it has held still for a while. Maximizing changes the size
// a few passes before the window reports the maximized state; the geometry of those passes must
// not become the one to restore.
struct SteadyBox {
    Box seen;
    std::uint64_t since = 0;
    bool any = false;
};
constexpr std::uint64_t kSteadyMs = 300;
// Feeds the geometry seen at time now; true with *out set when it has not changed for kSteadyMs.
bool steady_box(SteadyBox* s, Box now_box, std::uint64_t now, Box* out);

// Whether a pending maximize is to be carried out now: once due, and only after the position
// and size checks have ended. Maximized mid-correction, the window would later restore to a
// place the checks were about to correct.
bool state_restore_now(int pending, std::uint64_t due, std::uint64_t check_due, std::uint64_t now);

// Edge zones of the borderless window, first match wins.
enum class Edge { None, TopLeft, TopRight, BottomLeft, BottomRight, Top, Bottom, Left, Right };
Edge edge_at(int x, int y, int w, int h);
// Resize cursor for a zone: -1 none, 0 NW-SE, 1 NE-SW, 2 W-E, 3 N-S.
int edge_cursor_of(Edge e);

}  // namespace platform
