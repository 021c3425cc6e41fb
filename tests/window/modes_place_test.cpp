// Where the window lands and how large it stays: a position stored on a screen that is gone, the
// aspect kept after a hand resizes the window, and the same binary where libX11 cannot be
// loaded.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "tests/window/window_fixture.h"

namespace {

std::string describe(const win::Geometry& g) {
    return std::to_string(g.w) + "x" + std::to_string(g.h) + " at " + std::to_string(g.x) + "," +
           std::to_string(g.y);
}

win::Geometry settled(unsigned long id, int timeout_ms = 8000) {
    win::Geometry last = win::geometry(id);
    int same = 0;
    win::eventually(
        [&] {
            const win::Geometry g = win::geometry(id);
            same = g.x == last.x && g.y == last.y && g.w == last.w && g.h == last.h ? same + 1 : 0;
            last = g;
            return same >= 6;
        },
        timeout_ms, 100);
    return last;
}

void write_settings(const win::App& app, const std::function<void(Settings&)>& edit) {
    Settings s;
    edit(s);
    setenv("XDG_CONFIG_HOME", app.config_dir().c_str(), 1);
    ASSERT_TRUE(settings::save(s));
    unsetenv("XDG_CONFIG_HOME");
}

unsigned long start(win::App& app, const std::vector<std::string>& args = {},
                    const std::vector<std::string>& env = {}) {
    if (!app.start(args, env)) return 0;
    const unsigned long id = app.wait_window();
    if (id == 0 || !app.wait_log("Erstes Bild nach ")) return 0;
    return id;
}

void quit(win::App& app) {
    app.signal(SIGTERM);
    EXPECT_EQ(exit_code(app.wait_exit()), 0) << app.log();
}

// A second, narrower X server with its own window manager, for as long as the object lives. The
// test's own X calls (xdotool, xwininfo) go to it while it is current.
class NarrowScreen {
  public:
    static constexpr int kW = 1400, kH = 1000;

    bool start() {
        for (int n = 90; n < 100 && display_.empty(); ++n) {
            // Appended: ":" + std::to_string(n) trips GCC 12's false -Wrestrict (bug 105329).
            std::string d = ":";
            d += std::to_string(n);
            if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) continue;
            if (!x_.start({"/usr/bin/Xvfb", d, "-screen", "0",
                           std::to_string(kW) + "x" + std::to_string(kH) + "x24", "-nolisten",
                           "tcp"}))
                continue;
            if (win::eventually(
                    [&] {
                        return rig::run({"xdpyinfo", "-display", d}).status == 0;
                    },
                    10000, 100))
                display_ = d;
            else {
                x_.signal(SIGTERM);
                x_.wait(5000);
            }
        }
        if (display_.empty()) return false;
        const char* old = getenv("DISPLAY");
        old_ = old ? old : "";
        setenv("DISPLAY", display_.c_str(), 1);
        if (!wm_.start({"/usr/bin/openbox", "--sm-disable"})) return false;
        // openbox is running once it owns the window manager selection.
        return win::eventually([] { return win::x_ready(); }, 10000, 100);
    }
    ~NarrowScreen() {
        wm_.signal(SIGTERM);
        wm_.wait(5000);
        x_.signal(SIGTERM);
        x_.wait(5000);
        if (!display_.empty()) setenv("DISPLAY", old_.c_str(), 1);
    }

  private:
    rig::Proc x_, wm_;
    std::string display_, old_;
};

class Placement : public WindowTest {};

// Stored on the right of a wide screen, the window reappears on a narrow one: the normal view
// centred, the compact view in the bottom-right corner.
TEST_F(Placement, APositionOnAScreenThatIsGoneComesBackOnTheVisibleOne) {
    struct Case {
        const char* name;
        bool compact;
        win::Geometry stored;
    };
    const std::vector<Case> cases = {
        {"normal view", false, {1900, 300, 1000, 661}},
        {"compact view", true, {2000, 1200, 420, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::App first;
        write_settings(first, [&](Settings& s) {
            s.compact = c.compact;
            (c.compact ? s.mini_x : s.win_x) = c.stored.x;
            (c.compact ? s.mini_y : s.win_y) = c.stored.y;
            (c.compact ? s.mini_w : s.win_w) = c.stored.w;
            (c.compact ? s.mini_h : s.win_h) = c.stored.h;
        });
        {
            // On the wide screen the stored place is honoured.
            const unsigned long id = start(first);
            ASSERT_NE(id, 0u) << first.log();
            EXPECT_TRUE(win::eventually(
                [&] {
                    const win::Geometry g = win::geometry(id);
                    return std::abs(g.x - c.stored.x) <= 2 && std::abs(g.y - c.stored.y) <= 2;
                },
                8000))
                << describe(win::geometry(id));
            quit(first);
        }
        NarrowScreen narrow;
        ASSERT_TRUE(narrow.start());
        win::App app(first.config_dir());
        const unsigned long id = start(app);
        ASSERT_NE(id, 0u) << app.log();
        const int w = c.stored.w, h = c.stored.h;
        const win::Geometry want =
            c.compact ? win::Geometry{NarrowScreen::kW - w - 24, NarrowScreen::kH - h - 24, w, h}
                      : win::Geometry{(NarrowScreen::kW - w) / 2, (NarrowScreen::kH - h) / 2, w, h};
        win::Geometry g;
        EXPECT_TRUE(win::eventually(
            [&] {
                g = settled(id, 3000);
                return std::abs(g.x - want.x) <= 2 && std::abs(g.y - want.y) <= 2 &&
                       g.w == want.w && g.h == want.h;
            },
            10000, 100))
            << describe(g) << ", want " << describe(want);
        EXPECT_GE(g.x, 0);
        EXPECT_LE(g.x + g.w, NarrowScreen::kW);
        EXPECT_LE(g.y + g.h, NarrowScreen::kH);
        quit(app);
    }
    expect_server_restored();
}

// A hand drags the frame to another shape; the window settles back to the view's aspect.
TEST_F(Placement, TheAspectSnapKeepsTheReferenceRatioAfterAUserResize) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        double rw, rh;
        int drag_w, drag_h;
    };
    const std::vector<Case> cases = {
        {"full, dragged wider", {}, 1180, 780, 1500, 780},
        {"full, dragged taller", {}, 1180, 780, 1180, 1000},
        {"collapsed, dragged wider", {"--collapsed"}, 1180, 330, 1600, 330},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::App app;
        const unsigned long id = start(app, c.args);
        ASSERT_NE(id, 0u) << app.log();
        settled(id);
        win::Geometry g;
        EXPECT_TRUE(win::eventually(
            [&] {
                g = settled(id, 2000);
                const bool moved = g.w >= c.drag_w - 2 || g.h >= c.drag_h - 2;
                if (!moved)
                    win::xdotool({"windowsize", std::to_string(id), std::to_string(c.drag_w),
                                  std::to_string(c.drag_h)});
                return moved && std::abs(g.h - g.w * c.rh / c.rw) <= 1.5;
            },
            15000, 100))
            << describe(g);
        quit(app);
    }
    expect_server_restored();
}

// Where the program's own lookup of libX11 fails, it still opens, switches views, keeps the
// aspect through SDL alone and ends cleanly; the window manager gets no aspect hint from it.
TEST_F(Placement, RunsWhereLibX11CannotBeLoaded) {
    const std::string refusals =
        std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
        "/no-x11-" + std::to_string(getpid()) + ".log";
    unlink(refusals.c_str());
    const std::vector<std::string> env = {std::string("LD_PRELOAD=") + ORVL_NO_X11_SHIM,
                                          "ORVL_NO_X11_LOG=" + refusals};
    // In a sanitized build the shim comes ahead of the sanitizer's run-time library.
    const char* old_asan = getenv("ASAN_OPTIONS");
    const std::string keep_asan = old_asan ? old_asan : "";
    setenv("ASAN_OPTIONS", (keep_asan + ":verify_asan_link_order=0").c_str(), 1);
    struct RestoreAsan {
        const char* old;
        std::string keep;
        ~RestoreAsan() {
            if (old)
                setenv("ASAN_OPTIONS", keep.c_str(), 1);
            else
                unsetenv("ASAN_OPTIONS");
        }
    } restore_asan{old_asan, keep_asan};
    auto aspect_hint = [](unsigned long id) {
        return rig::run({"xprop", "-id", std::to_string(id), "WM_NORMAL_HINTS"})
                   .out.find("aspect") != std::string::npos;
    };
    {
        SCOPED_TRACE("with libX11, for comparison");
        win::App app;
        const unsigned long id = start(app);
        ASSERT_NE(id, 0u) << app.log();
        EXPECT_TRUE(win::eventually([&] { return aspect_hint(id); }, 5000));
        quit(app);
    }
    win::App app;
    const unsigned long id = start(app, {}, env);
    ASSERT_NE(id, 0u) << app.log();
    std::ifstream in(refusals);
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(seen.find("refused"), std::string::npos) << "the shim never refused the lookup";
    EXPECT_FALSE(aspect_hint(id));
    // The aspect is still kept, by the program's own snap.
    win::Geometry g;
    EXPECT_TRUE(win::eventually(
        [&] {
            g = settled(id, 2000);
            const bool moved = g.w >= 1500 - 2;
            if (!moved) win::xdotool({"windowsize", std::to_string(id), "1500", "780"});
            return moved && std::abs(g.h - g.w * 780.0 / 1180) <= 1.5;
        },
        15000, 100))
        << describe(g);
    EXPECT_EQ(app.log().find("X11 error"), std::string::npos);
    quit(app);
    unlink(refusals.c_str());
    expect_server_restored();
}

}  // namespace
