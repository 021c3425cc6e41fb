// The three views switched by a hand on their buttons, each view's geometry kept across the
// switches and across restarts; the compact window's own moving, resizing and staying on top;
// a maximized window that comes back maximized.
#include <signal.h>

#include <algorithm>
#include <cmath>

#include "tests/window/window_fixture.h"

namespace {

bool near(const win::Geometry& g, const win::Geometry& want, int tol = 2) {
    return std::abs(g.x - want.x) <= tol && std::abs(g.y - want.y) <= tol &&
           std::abs(g.w - want.w) <= tol && std::abs(g.h - want.h) <= tol;
}

std::string describe(const win::Geometry& g) {
    return std::to_string(g.w) + "x" + std::to_string(g.h) + " at " + std::to_string(g.x) + "," +
           std::to_string(g.y);
}

// The geometry once it has held still for a few polls (the window manager and the program's own
// checks have acted).
win::Geometry settled(unsigned long id, int timeout_ms = 8000) {
    win::Geometry last = win::geometry(id);
    int same = 0;
    win::eventually(
        [&] {
            const win::Geometry g = win::geometry(id);
            same = near(g, last, 0) ? same + 1 : 0;
            last = g;
            return same >= 6;
        },
        timeout_ms, 100);
    return last;
}

// The window comes to rest at the wanted geometry (passing it on the way does not count).
bool wait_geometry(unsigned long id, const win::Geometry& want, int timeout_ms = 10000) {
    return win::eventually([&] { return near(settled(id, 3000), want); }, timeout_ms, 100);
}

// A view's scale and logical size for a window, as the program computes them.
struct View {
    float s, W, H;
};
View view_of(const win::Geometry& g, float rw, float rh) {
    const float s = std::max(0.25f, std::min(g.h / rh, g.w / rw));
    return {s, g.w / s, g.h / s};
}

// A left click at a point of the window (window pixels).
bool click(unsigned long id, int x, int y) {
    return win::xdotool({"mousemove", "--sync", "--window", std::to_string(id), std::to_string(x),
                         std::to_string(y)}) &&
           win::xdotool({"click", "1"});
}

bool click_at(unsigned long id, const View& v, float x, float y) {
    return click(id, static_cast<int>(std::lround(x * v.s)),
                 static_cast<int>(std::lround(y * v.s)));
}

// The buttons' centres from the layout rules.
// Drags the compact window by a point of its body that is no control and no edge.
bool drag_body(unsigned long id, int dx, int dy) {
    const View v = view_of(win::geometry(id), 420, 132);
    return win::drag(id, static_cast<int>(200 * v.s), static_cast<int>(32 * v.s), dx, dy);
}

bool click_compact_button(unsigned long id) {
    const View v = view_of(win::geometry(id), 1180, 780);
    return click_at(id, v, v.W - 60 - 8 - 21, 16 + 19);
}
bool click_full_button(unsigned long id) {
    const View v = view_of(win::geometry(id), 420, 132);
    return click_at(id, v, v.W - 72 + 15, 6 + 12);
}
bool click_collapse_tab(unsigned long id, bool collapsed) {
    const View v = view_of(win::geometry(id), 1180, collapsed ? 330 : 780);
    return click_at(id, v, v.W / 2, collapsed ? v.H - 25 + 9 : 241 + 8);
}

bool maximized(unsigned long id) {
    const std::string st = win::xprop(id, "_NET_WM_STATE");
    return st.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
           st.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The window manager's title bar, double-clicked: openbox toggles the maximized state.
bool double_click_title(unsigned long id) {
    const win::Geometry g = win::geometry(id);
    return win::xdotool({"mousemove", std::to_string(g.x + g.w / 2), std::to_string(g.y - 11)}) &&
           win::xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
}

void write_settings(const win::App& app, const std::function<void(Settings&)>& edit) {
    Settings s;
    edit(s);
    setenv("XDG_CONFIG_HOME", app.config_dir().c_str(), 1);
    ASSERT_TRUE(settings::save(s));
    unsetenv("XDG_CONFIG_HOME");
}

// Starts the program on the given configuration and waits for its first picture.
unsigned long start(win::App& app, const std::vector<std::string>& args = {}) {
    if (!app.start(args)) return 0;
    const unsigned long id = app.wait_window();
    if (id == 0 || !app.wait_log("Erstes Bild nach ")) return 0;
    return id;
}

void quit(win::App& app) {
    app.signal(SIGTERM);
    EXPECT_EQ(exit_code(app.wait_exit()), 0) << app.log();
}

class Modes : public WindowTest {};

TEST_F(Modes, EachViewKeepsItsGeometryAcrossSwitchesAndRestarts) {
    win::App first;
    win::Geometry full{300, 200, 1298, 858}, mini{1500, 900, 504, 158}, collapsed;
    write_settings(first, [&](Settings& s) {
        s.win_x = full.x;
        s.win_y = full.y;
        s.win_w = full.w;
        s.win_h = full.h;
        s.mini_x = mini.x;
        s.mini_y = mini.y;
        s.mini_w = mini.w;
        s.mini_h = mini.h;
    });
    {
        SCOPED_TRACE("first run: full, compact, full, collapsed");
        const unsigned long id = start(first);
        ASSERT_NE(id, 0u) << first.log();
        ASSERT_TRUE(wait_geometry(id, full)) << describe(win::geometry(id));

        ASSERT_TRUE(click_compact_button(id));
        ASSERT_TRUE(first.wait_log("Window: compact view at ")) << first.log();
        EXPECT_TRUE(wait_geometry(id, mini)) << describe(win::geometry(id));
        // A hand moves the compact window somewhere else; that place is what is kept.
        ASSERT_TRUE(drag_body(id, -300, -200));
        ASSERT_TRUE(win::eventually([&] { return win::geometry(id).x < 1300; }, 5000));
        mini = settled(id);

        ASSERT_TRUE(click_full_button(id));
        ASSERT_TRUE(win::eventually([&] { return first.log_count("Window: normal view at ") >= 2; },
                                    10000));
        EXPECT_TRUE(wait_geometry(id, full)) << describe(win::geometry(id));

        ASSERT_TRUE(click_collapse_tab(id, false));
        // Collapsed keeps the width and takes the reference height at the same scale.
        collapsed = {full.x, full.y, full.w, static_cast<int>(std::lround(330.0 * full.w / 1180))};
        EXPECT_TRUE(wait_geometry(id, collapsed)) << describe(win::geometry(id));
        collapsed = settled(id);
        quit(first);
        const Settings s = first.saved();
        EXPECT_TRUE(s.collapsed);
        EXPECT_FALSE(s.compact);
    }
    {
        SCOPED_TRACE("second run: collapsed, expanded, compact");
        win::App app(first.config_dir());
        const unsigned long id = start(app);
        ASSERT_NE(id, 0u) << app.log();
        EXPECT_TRUE(wait_geometry(id, collapsed)) << describe(win::geometry(id));
        ASSERT_TRUE(click_collapse_tab(id, true));
        EXPECT_TRUE(wait_geometry(id, full)) << describe(win::geometry(id));
        ASSERT_TRUE(click_compact_button(id));
        EXPECT_TRUE(wait_geometry(id, mini)) << describe(win::geometry(id));
        quit(app);
    }
    {
        SCOPED_TRACE("third run: compact where it was left, full where it was left");
        win::App app(first.config_dir());
        const unsigned long id = start(app);
        ASSERT_NE(id, 0u) << app.log();
        EXPECT_TRUE(wait_geometry(id, mini)) << describe(win::geometry(id));
        ASSERT_TRUE(click_full_button(id));
        EXPECT_TRUE(wait_geometry(id, full)) << describe(win::geometry(id));
        quit(app);
    }
    expect_server_restored();
}

TEST_F(Modes, TheCompactWindowIsBorderlessAndMovesAndResizesItself) {
    win::App app;
    write_settings(app, [](Settings& s) {
        s.compact = true;
        s.mini_x = 600;
        s.mini_y = 400;
    });
    const unsigned long id = start(app);
    ASSERT_NE(id, 0u) << app.log();
    const win::Geometry g0 = settled(id);
    ASSERT_TRUE(near(g0, {600, 400, 420, 132})) << describe(g0);
    EXPECT_EQ(win::xprop(id, "_NET_FRAME_EXTENTS"), "0, 0, 0, 0");

    // Dragged by its body, it follows the pointer's way exactly.
    ASSERT_TRUE(drag_body(id, 150, 90));
    EXPECT_TRUE(wait_geometry(id, {g0.x + 150, g0.y + 90, g0.w, g0.h}))
        << describe(win::geometry(id));
    const win::Geometry g1 = settled(id);

    // From its bottom-right corner it grows; the top-left corner stays, the aspect is kept.
    ASSERT_TRUE(win::drag(id, g1.w - 3, g1.h - 3, 180, 60));
    win::Geometry g2;
    EXPECT_TRUE(win::eventually(
        [&] {
            g2 = settled(id, 3000);
            return g2.w > g1.w + 100 && std::abs(g2.h - std::lround(g2.w * 132.0 / 420)) <= 1;
        },
        10000, 100))
        << describe(g2);
    EXPECT_NEAR(g2.x, g1.x, 2) << describe(g1) << " -> " << describe(g2);
    EXPECT_NEAR(g2.y, g1.y, 2);

    // From its left edge it grows leftwards: the right edge stays.
    ASSERT_TRUE(win::drag(id, 2, g2.h / 2, -120, 0));
    win::Geometry g3;
    EXPECT_TRUE(win::eventually(
        [&] {
            g3 = settled(id, 3000);
            return g3.w > g2.w + 60;
        },
        10000, 100))
        << describe(g3);
    EXPECT_NEAR(g3.x + g3.w, g2.x + g2.w, 2) << describe(g2) << " -> " << describe(g3);

    // The normal view has the window manager's frame again.
    ASSERT_TRUE(click_full_button(id));
    EXPECT_TRUE(win::eventually(
        [&] { return win::xprop(id, "_NET_FRAME_EXTENTS") == "1, 1, 22, 5"; }, 8000))
        << win::xprop(id, "_NET_FRAME_EXTENTS");
    quit(app);
    const Settings s = app.saved();
    EXPECT_NEAR(s.mini_x, g3.x, 2);
    EXPECT_NEAR(s.mini_w, g3.w, 2);
    expect_server_restored();
}

TEST_F(Modes, OnTopKeepsTheCompactWindowAboveAnotherRaisedOverIt) {
    for (const bool on_top : {true, false}) {
        SCOPED_TRACE(on_top ? "on top" : "not on top");
        win::App app;
        write_settings(app, [&](Settings& s) {
            s.compact = true;
            s.compact_on_top = on_top;
            s.mini_x = 500;
            s.mini_y = 300;
        });
        const unsigned long id = start(app);
        ASSERT_NE(id, 0u) << app.log();
        rig::Proc other;
        ASSERT_TRUE(
            other.start({"/usr/bin/xmessage", "-geometry", "600x300+450+250", "covering window"}));
        std::string found;
        ASSERT_TRUE(win::eventually(
            [&] {
                return win::xdotool({"search", "--onlyvisible", "--class", "Xmessage"}, &found);
            },
            10000, 100));
        const std::string cover = found.substr(0, found.find('\n'));
        win::xdotool({"windowactivate", "--sync", cover});
        win::xdotool({"windowraise", cover});
        auto order = [&] {
            const std::vector<unsigned long> st = win::stacking();
            const auto a = std::find(st.begin(), st.end(), id);
            const auto b = std::find(st.begin(), st.end(), std::stoul(cover));
            if (a == st.end() || b == st.end()) return 0;
            return a > b ? 1 : -1;
        };
        // Both orders are observed after the raise has gone through the window manager.
        EXPECT_TRUE(win::eventually([&] { return order() == (on_top ? 1 : -1); }, 5000))
            << "order " << order();
        if (on_top) {
            EXPECT_NE(win::xprop(id, "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"),
                      std::string::npos);
        }
        other.signal(SIGTERM);
        other.wait(5000);
        quit(app);
    }
    expect_server_restored();
}

TEST_F(Modes, AMaximizedWindowComesBackMaximizedAndRestoresItsSize) {
    win::App first;
    const win::Geometry normal{200, 150, 1000, 661};
    write_settings(first, [&](Settings& s) {
        s.win_x = normal.x;
        s.win_y = normal.y;
        s.win_w = normal.w;
        s.win_h = normal.h;
    });
    {
        const unsigned long id = start(first);
        ASSERT_NE(id, 0u) << first.log();
        ASSERT_TRUE(wait_geometry(id, normal)) << describe(win::geometry(id));
        ASSERT_TRUE(double_click_title(id));
        ASSERT_TRUE(win::eventually([&] { return maximized(id); }, 8000));
        ASSERT_TRUE(win::eventually([&] { return win::geometry(id).w > normal.w + 200; }, 8000));
        // Leaving the maximized normal view keeps its state and the size it had before.
        settled(id);
        ASSERT_TRUE(click_compact_button(id));
        ASSERT_TRUE(first.wait_log("Window: compact view at ")) << first.log();
        quit(first);
        const Settings s = first.saved();
        EXPECT_TRUE(s.compact);
        EXPECT_EQ(s.win_state, 1);
        EXPECT_TRUE(near({s.win_x, s.win_y, s.win_w, s.win_h}, normal))
            << describe({s.win_x, s.win_y, s.win_w, s.win_h});
    }
    {
        win::App app(first.config_dir());
        const unsigned long id = start(app);
        ASSERT_NE(id, 0u) << app.log();
        EXPECT_FALSE(maximized(id));
        ASSERT_TRUE(click_full_button(id));
        EXPECT_TRUE(win::eventually([&] { return maximized(id); }, 8000)) << app.log();
        ASSERT_TRUE(double_click_title(id));
        EXPECT_TRUE(win::eventually([&] { return !maximized(id); }, 8000));
        EXPECT_TRUE(wait_geometry(id, normal)) << describe(win::geometry(id));
        quit(app);
    }
    expect_server_restored();
}

}  // namespace
