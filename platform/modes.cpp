// Window modes: the normal and the compact window, placement from the stored geometry and its
// verification after the window manager acted, the aspect snap, the borderless window's hit
// test, and the geometry to store.
#include <SDL.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal/geometry.h"
#include "platform/internal/shared.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "support/logger.h"
#include "ui/ui.h"

namespace platform {
namespace {

// Marks that no position is wanted yet; check_geometry then leaves the position alone until
// move_to has set one.
constexpr int kNoPos = -100000;
constexpr std::uint64_t kSizeCheckMs = 400;
constexpr std::uint64_t kPosRetryMs = 300;
constexpr std::uint64_t kStateDelayMs = 600;
constexpr std::uint64_t kStateAfterResizeMs = 150;
constexpr std::uint64_t kAspectDelayMs = 250;

// The request is what SDL was last asked for, the wanted position is where the client area should
// end up. They part once check_geometry has corrected a miss.
int g_pos_req_x = 0, g_pos_req_y = 0;
int g_pos_want_x = kNoPos, g_pos_want_y = kNoPos;
int g_pos_tries = 0;
int g_size_want_w = 0, g_size_want_h = 0;
// 0 means that no check is scheduled. Any other value holds back a pending maximize and the
// recording of the normal geometry.
std::uint64_t g_size_check_due = 0;
bool g_size_check_compact = false;
int g_state_pending = 0;
std::uint64_t g_state_due = 0;
// Geometry to report while maximized. A width of 0 means none was recorded, and window_pos and
// window_size then ask the live window.
int g_norm_x = -1, g_norm_y = -1, g_norm_w = 0, g_norm_h = 0;
SteadyBox g_norm_seen;
int g_aspect_w = 0, g_aspect_h = 0;
// The size after the last snap, from which the next one measures which axis moved more.
int g_size_w = 0, g_size_h = 0;
std::uint64_t g_aspect_due = 0;

bool is_maximized() {
    return g_win && (SDL_GetWindowFlags(g_win) & SDL_WINDOW_MAXIMIZED);
}

// Neither maximized nor fullscreen: the window is where and how large it was asked to be.
bool is_free(Uint32 flags) {
    return !(flags &
             (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP));
}

Box usable_bounds(int display) {
    SDL_Rect r;
    // An invalid display index ends here too, and the empty box tells the callers to apply no
    // limits.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0) return {};
    return {r.x, r.y, r.w, r.h};
}

// The client area's top-left corner on the screen, whatever frame the window manager added.
Point true_pos() {
    Point p;
    if (!x11_true_pos(&p.x, &p.y)) SDL_GetWindowPosition(g_win, &p.x, &p.y);
    return p;
}

Size current_size() {
    Size s;
    SDL_GetWindowSize(g_win, &s.w, &s.h);
    return s;
}

// Starts a new placement: request and wanted position agree again and all five corrections are
// available.
void move_to(int x, int y) {
    SDL_SetWindowPosition(g_win, x, y);
    g_pos_req_x = g_pos_want_x = x;
    g_pos_req_y = g_pos_want_y = y;
    g_pos_tries = 0;
}

void check_geometry(std::uint64_t now) {
    // Cleared first and set again only when the position is corrected, so the chain of checks ends
    // once the window sits right or the tries are used up.
    g_size_check_due = 0;
    const Size size = current_size();
    const Point got = true_pos();
    const bool free = is_free(SDL_GetWindowFlags(g_win));
    Point next;
    if (free && g_pos_want_x >= kNoPos + 1 &&
        position_fix({g_pos_req_x, g_pos_req_y}, {g_pos_want_x, g_pos_want_y}, got, g_pos_tries,
                     &next)) {
        g_pos_req_x = next.x;
        g_pos_req_y = next.y;
        ++g_pos_tries;
        logger::info("Window: at " + std::to_string(got.x) + "," + std::to_string(got.y) +
                     ", want " + std::to_string(g_pos_want_x) + "," + std::to_string(g_pos_want_y) +
                     " (try " + std::to_string(g_pos_tries) + ")");
        SDL_SetWindowPosition(g_win, g_pos_req_x, g_pos_req_y);
        g_size_check_due = now + kPosRetryMs;
    }
    // Only the normal window is asked again for its size, and this alone schedules no further
    // check.
    if (!g_size_check_compact && free &&
        (std::abs(size.w - g_size_want_w) > 2 || std::abs(size.h - g_size_want_h) > 2)) {
        logger::info("Window: got " + std::to_string(size.w) + "x" + std::to_string(size.h) +
                     ", asking again for " + std::to_string(g_size_want_w) + "x" +
                     std::to_string(g_size_want_h));
        SDL_SetWindowSize(g_win, g_size_want_w, g_size_want_h);
        // Pushes the maximize back so that the new size can take effect before it.
        if (g_state_pending) g_state_due = now + kStateAfterResizeMs;
    }
}

void snap_to_aspect() {
    g_aspect_due = 0;
    const Size now = current_size();
    if (!is_free(SDL_GetWindowFlags(g_win)) || now.w <= 0 || now.h <= 0 || g_aspect_w <= 0 ||
        g_aspect_h <= 0) {
        // A maximized or fullscreen window is not snapped, but its size becomes the baseline for
        // the next comparison.
        g_size_w = now.w;
        g_size_h = now.h;
        return;
    }
    Size min;
    SDL_GetWindowMinimumSize(g_win, &min.w, &min.h);
    const Size r = aspect_snap(now, {g_size_w, g_size_h}, {g_aspect_w, g_aspect_h}, min,
                               usable_bounds(SDL_GetWindowDisplayIndex(g_win)));
    g_size_w = r.w;
    g_size_h = r.h;
    // A difference of 1 px is left alone, so a size that is already snapped causes no further
    // resize.
    if (std::abs(r.w - now.w) > 1 || std::abs(r.h - now.h) > 1) {
        SDL_SetWindowSize(g_win, r.w, r.h);
        update_scale();
        invalidate_base();
    }
}

}  // namespace

// Sets up frame, hit test and minimum size before placing and sizing the window, then schedules
// the check that compares the outcome with the request. SDL holds a requested size to the minimum
// in force, so the old mode's minimum has to be replaced before the new size is set.
void apply_mode(bool compact, bool on_top) {
    if (!g_win || !g_settings) return;
    Settings& s = *g_settings;
    const Size stored = compact ? Size{s.mini_w, s.mini_h} : Size{s.win_w, s.win_h};
    const Size want = wanted_size(compact, s.collapsed, stored, usable_bounds(0));
    if (compact) {
        SDL_SetWindowBordered(g_win, SDL_FALSE);
        if (SDL_SetWindowHitTest(g_win, on_hit_test, nullptr) != 0)
            logger::warn(std::string("Verschieben ohne Rahmen nicht verfuegbar: ") +
                         SDL_GetError());
        SDL_SetWindowResizable(g_win, SDL_TRUE);
        // The same values as kCompactW and kCompactH in geometry.cpp, below which wanted_size
        // rejects a stored size; they have to change together.
        SDL_SetWindowMinimumSize(g_win, 420, 132);
    } else {
        SDL_SetWindowBordered(g_win, SDL_TRUE);
        SDL_SetWindowHitTest(g_win, nullptr, nullptr);
        SDL_SetWindowResizable(g_win, SDL_TRUE);
        const Size min = normal_min_size(s.collapsed);
        SDL_SetWindowMinimumSize(g_win, min.w, min.h);
    }
    logger::info(std::string("Window: ") + (compact ? "compact" : "normal") + " view at " +
                 std::to_string(want.w) + "x" + std::to_string(want.h));
    // Has to leave the maximized state before the compact position and size are requested.
    if (compact && is_maximized()) SDL_RestoreWindow(g_win);
    // A normal window is never kept on top.
    compat::always_on_top(g_win, compact && on_top);
    if (compact)
        place(s.mini_x, s.mini_y, want.w, want.h);
    else
        place(s.win_x, s.win_y, want.w, want.h);
    SDL_SetWindowSize(g_win, want.w, want.h);
    g_size_want_w = want.w;
    g_size_want_h = want.h;
    g_size_check_compact = compact;
    // The window manager may act on the requests later, so the result is examined after 400 ms and
    // not here.
    const std::uint64_t now = ticks_ms();
    g_size_check_due = now + kSizeCheckMs;
    if (!compact) {
        if (s.win_state > 0) {
            // Due at 600 ms, but state_restore_now also waits for the checks: if all five
            // corrections are needed, these run at 400, 700 and so on, and the last ends at 1900
            // ms at the earliest.
            g_state_pending = s.win_state;
            g_state_due = now + kStateDelayMs;
        }
        // Written again only when the normal view is left for the compact one.
        s.win_state = 0;
    }
    update_scale();
}

void place(int x, int y, int w, int h) {
    if (!g_win) return;
    std::vector<Box> displays;
    const int n = SDL_GetNumVideoDisplays();
    // An unknown display is still added, as an empty box, so that index 0 remains the first
    // display.
    for (int i = 0; i < n; ++i) displays.push_back(usable_bounds(i));
    const Point p = place_target({x, y}, {w, h}, displays);
    move_to(p.x, p.y);
}

// Has to be called repeatedly, because the checks and the pending maximize have no timer of their
// own. Each call samples the normal geometry, then runs a due check, then a due maximize.
void restore_state() {
    if (!g_win) return;
    const std::uint64_t now = ticks_ms();
    if (g_settings && !compact_now() && g_size_check_due == 0 && g_state_pending == 0 &&
        !is_maximized()) {
        // The geometry to store once the window is maximized.
        const Point p = true_pos();
        const Size s = current_size();
        Box steady;
        if (steady_box(&g_norm_seen, {p.x, p.y, s.w, s.h}, now, &steady)) {
            g_norm_x = steady.x;
            g_norm_y = steady.y;
            g_norm_w = steady.w;
            g_norm_h = steady.h;
        }
    } else {
        // Drops the sample, so a window back in the normal state has to hold still for the full
        // 300 ms again. The geometry already recorded in g_norm_x and its companions is kept.
        g_norm_seen = {};
    }
    // Runs before the maximize test: a check that ends the chain allows the maximize in this same
    // call, while one that asks for a size again delays it.
    if (g_size_check_due && now >= g_size_check_due) check_geometry(now);
    if (state_restore_now(g_state_pending, g_state_due, g_size_check_due, now)) {
        const int state = g_state_pending;
        // Used up in any case: if the compact view is active by now, the request is dropped and
        // not kept for later.
        g_state_pending = 0;
        g_state_due = 0;
        if ((!g_settings || !compact_now()) && state == 1) {
            // Sampling was blocked while the maximize was pending, so the geometry is taken
            // directly, without waiting for it to be steady.
            if (!is_maximized()) {
                // The checks have just ended: this is the geometry to come back to.
                const Point p = true_pos();
                const Size s = current_size();
                g_norm_x = p.x;
                g_norm_y = p.y;
                g_norm_w = s.w;
                g_norm_h = s.h;
            }
            SDL_MaximizeWindow(g_win);
        }
    }
}

void aspect_tick() {
    if (!g_win) return;
    int rw = 0, rh = 0;
    ui::reference_size(&rw, &rh);
    if (rw != g_aspect_w || rh != g_aspect_h) {
        g_aspect_w = rw;
        g_aspect_h = rh;
        // A new reference restarts the comparison from the current size; the change alone does not
        // make a snap due.
        SDL_GetWindowSize(g_win, &g_size_w, &g_size_h);
        x11_aspect_hint(rw, rh);
    }
    if (g_aspect_due && ticks_ms() >= g_aspect_due) snap_to_aspect();
}

void aspect_size_changed() {
    // Each event moves the deadline, so the snap waits for a pause: events at 0, 100 and 200 ms
    // put it at 450 ms. Without a reference width there is nothing to snap to.
    if (g_aspect_w >= 1) g_aspect_due = ticks_ms() + kAspectDelayMs;
}

// The edges are tested before the content, so a point in an edge zone resizes the window even
// where the content would allow dragging.
SDL_HitTestResult on_hit_test(SDL_Window* win, const SDL_Point* pt, void*) {
    if (!g_settings || !compact_now()) return SDL_HITTEST_NORMAL;
    int w = 0, h = 0;
    SDL_GetWindowSize(win, &w, &h);
    switch (edge_at(pt->x, pt->y, w, h)) {
        case Edge::TopLeft:
            return SDL_HITTEST_RESIZE_TOPLEFT;
        case Edge::TopRight:
            return SDL_HITTEST_RESIZE_TOPRIGHT;
        case Edge::BottomLeft:
            return SDL_HITTEST_RESIZE_BOTTOMLEFT;
        case Edge::BottomRight:
            return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
        case Edge::Top:
            return SDL_HITTEST_RESIZE_TOP;
        case Edge::Bottom:
            return SDL_HITTEST_RESIZE_BOTTOM;
        case Edge::Left:
            return SDL_HITTEST_RESIZE_LEFT;
        case Edge::Right:
            return SDL_HITTEST_RESIZE_RIGHT;
        case Edge::None:
            break;
    }
    // Window pixels become logical units: at a view scale of 1.5, x = 300 is looked up at 200. The
    // 1 avoids a division by zero while no scale is set.
    const float s = g_view[0] > 0 ? g_view[0] : 1;
    return ui::cursor_at(pt->x / s, pt->y / s) == 2 ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

// Uses the same zones as on_hit_test, so the cursor shown matches the resize that a drag starts.
int edge_cursor(int x, int y, int w, int h) {
    return edge_cursor_of(edge_at(x, y, w, h));
}

// Puts back the initial values of the variables above; a new variable of this kind has to be added
// here as well.
void reset_modes() {
    g_pos_req_x = g_pos_req_y = 0;
    g_pos_want_x = g_pos_want_y = kNoPos;
    g_pos_tries = 0;
    g_size_want_w = g_size_want_h = 0;
    g_size_check_due = 0;
    g_size_check_compact = false;
    g_state_pending = 0;
    g_state_due = 0;
    g_norm_x = g_norm_y = -1;
    g_norm_w = g_norm_h = 0;
    g_norm_seen = {};
    g_aspect_w = g_aspect_h = 0;
    g_size_w = g_size_h = 0;
    g_aspect_due = 0;
}

void set_compact(bool compact, bool on_top) {
    apply_mode(compact, on_top);
}

void window_pos(int* x, int* y) {
    if (!g_win) return;
    // While maximized, the recorded normal position is reported in place of the live one. Without
    // a window the outputs stay untouched.
    if (is_maximized() && g_norm_w > 0 && !compact_now()) {
        *x = g_norm_x;
        *y = g_norm_y;
        return;
    }
    const Point p = true_pos();
    *x = p.x;
    *y = p.y;
}

void window_size(int* w, int* h) {
    if (!g_win) return;
    // The same condition as in window_pos, so position and size describe the same geometry.
    if (is_maximized() && g_norm_w > 0 && !compact_now()) {
        *w = g_norm_w;
        *h = g_norm_h;
        return;
    }
    SDL_GetWindowSize(g_win, w, h);
}

// 1 is the one state that restore_state carries out.
int window_state() {
    return is_maximized() ? 1 : 0;
}

void resize_window(int w, int h, int min_w, int min_h) {
    if (!g_win) return;
    // Set before the size, or the previous minimum could hold back a smaller request.
    SDL_SetWindowMinimumSize(g_win, min_w, min_h);
    SDL_SetWindowSize(g_win, w, h);
    update_scale();
    invalidate_base();
}

}  // namespace platform

namespace compat {

void always_on_top(SDL_Window* win, bool on) {
    using AlwaysOnTopFn = void(SDLCALL*)(SDL_Window*, SDL_bool);
    // Looked up once at run time, since not every SDL 2 has this function; where it is missing,
    // the call has no effect.
    static bool looked = false;
    static AlwaysOnTopFn fn = nullptr;
    if (!looked) {
        looked = true;
        if (void* lib = sdl_library())
            fn = reinterpret_cast<AlwaysOnTopFn>(SDL_LoadFunction(lib, "SDL_SetWindowAlwaysOnTop"));
    }
    if (fn && win) fn(win, on ? SDL_TRUE : SDL_FALSE);
}

}  // namespace compat
