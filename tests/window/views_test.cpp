// What the window shows, probed at the layout's coordinates in real screenshots: the views at
// their reference sizes and others, both themes, the strips' colours, the status line for each
// engine state. Probes, not golden images, so that a font update breaks nothing.
#include <signal.h>

#include <algorithm>
#include <cmath>

#include "fx/params.h"
#include "tests/window/window_fixture.h"

namespace {

// The palette entries the probes use, dark and light.
struct Palette {
    std::uint32_t bg_top, bg_bottom, green, amber, red, unlit;
};
constexpr Palette kDark = {0x0e1117, 0x06080c, 0x2be38b, 0xe2b93b, 0xff5a5a, 0x141922};
constexpr Palette kLight = {0xeef1f5, 0xd9dee6, 0x12a865, 0xb8860b, 0xd32f2f, 0xe1e6ed};
constexpr std::uint32_t kModule[8] = {0xc77dff, 0x2ed3ff, 0xff6a3d, 0x3de0b5,
                                      0x5c8dff, 0x9be34a, 0xffc53d, 0xff5fa8};

std::uint32_t module_color(int i, bool dark) {
    if (dark) return kModule[i];
    // Mixed 22 % towards black in the light theme.
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<std::uint32_t>(std::lround(((kModule[i] >> shift) & 0xff) * 0.78))
               << shift;
    return out;
}

// Positions of the full view in logical units, from the layout's rules, for a logical size.
struct FullLayout {
    float W, H, sw, r, knob1_y;
    float strip_x(int i) const { return 30 + i * (sw + 8); }
    float power_icon_x() const { return W - 532 + 22; }
    float lamp_x() const {
        const float x8 = strip_x(8), w8 = 1.75f * sw;
        return x8 + w8 / 2 - 0.34f * w8 + 12;
    }
};
FullLayout full_layout(float W, float H) {
    FullLayout l{W, H, 0, 0, 0};
    l.sw = (W - 36 - 24 - 64) / 9.75f;
    l.r = std::clamp(0.17f * l.sw, 13.0f, 19.0f);
    l.knob1_y = 300 + 50 + l.r + 2 * l.r + 50;
    return l;
}

// A probe in logical units on a window shown at scale s.
struct Probe {
    const win::Shot& shot;
    float s;
    int count(float x, float y, float w, float h, std::uint32_t rgb, int tol) const {
        return shot.count(static_cast<int>(x * s), static_cast<int>(y * s),
                          std::max(1, static_cast<int>(w * s)),
                          std::max(1, static_cast<int>(h * s)), rgb, tol);
    }
    std::uint32_t px(float x, float y) const {
        return shot.px(static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)));
    }
    // The smallest distance to rgb within one device pixel of the point: thin lines at small
    // scales are smoothed over two rows.
    int nearest(float x, float y, std::uint32_t rgb) const {
        const int cx = static_cast<int>(std::lround(x * s)),
                  cy = static_cast<int>(std::lround(y * s));
        int best = 256;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::min(best, win::distance(shot.px(cx + dx, cy + dy), rgb));
        return best;
    }
};

win::Shot shot_when(const win::App& app, const std::function<bool(const win::Shot&)>& ready,
                    int timeout_ms = 10000) {
    win::Shot shot;
    win::eventually(
        [&] {
            shot = app.shot();
            return shot.ok() && ready(shot);
        },
        timeout_ms, 100);
    return shot;
}

struct ViewCase {
    const char* name;
    std::vector<std::string> args;
    int w, h;      // expected window size
    float lw, lh;  // logical size
    bool dark;
    int view;  // 0 full, 1 collapsed, 2 compact
    int drag_w = 0,
        drag_h = 0;  // resized from outside after the start, as a hand on the frame would
};

class Views : public WindowTest {};

TEST_F(Views, EachViewAndThemeShowsItsParts) {
    const std::vector<ViewCase> cases = {
        {"full dark", {"--theme", "dark"}, 1180, 780, 1180, 780, true, 0},
        {"full light", {"--theme", "light"}, 1180, 780, 1180, 780, false, 0},
        {"collapsed dark", {"--theme", "dark", "--collapsed"}, 1180, 330, 1180, 330, true, 1},
        {"collapsed light", {"--theme", "light", "--collapsed"}, 1180, 330, 1180, 330, false, 1},
        {"compact dark", {"--theme", "dark", "--compact"}, 420, 132, 420, 132, true, 2},
        {"compact light", {"--theme", "light", "--compact"}, 420, 132, 420, 132, false, 2},
        // Dragged wider, the window keeps the view's aspect: twice the reference size.
        {"dragged wide", {"--theme", "dark"}, 2360, 1560, 1180, 780, true, 0, 2360, 780},
        {"small light", {"--theme", "light", "--size", "600x400"}, 600, 397, 1180, 780, false, 0},
    };
    const fx::Params canyon =
        fx::presets()[static_cast<std::size_t>(fx::find_preset("preset_canyon"))].params;
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        win::App app;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--preset", "canyon"});
        ASSERT_TRUE(app.start(args));
        const unsigned long id = app.wait_window();
        ASSERT_NE(id, 0u) << app.log();
        ASSERT_TRUE(app.wait_log("Erstes Bild nach ")) << app.log();
        // A resize right after the start may meet the window's own size check, which asks for
        // its size again once; then the hand resizes once more.
        EXPECT_TRUE(win::eventually(
            [&] {
                win::Geometry g = win::geometry(app.window());
                if (std::abs(g.w - c.w) <= 1 && std::abs(g.h - c.h) <= 1) return true;
                if (c.drag_w > 0)
                    win::xdotool({"windowsize", std::to_string(app.window()),
                                  std::to_string(c.drag_w), std::to_string(c.drag_h)});
                return false;
            },
            8000, 700))
            << win::geometry(app.window()).w << "x" << win::geometry(app.window()).h;
        const Palette& pal = c.dark ? kDark : kLight;
        const float s = win::geometry(app.window()).w / c.lw;
        // Running and active: the engine has taken over.
        ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 10000));

        if (c.view == 2) {
            win::Shot shot = shot_when(app, [&](const win::Shot& sh) {
                return Probe{sh, s}.count(10, 42, 44, 44, pal.green, 40) > 40;
            });
            ASSERT_TRUE(shot.ok());
            shot.save(
                std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
                "/view-" + std::to_string(&c - cases.data()) + ".png");
            const Probe p{shot, s};
            EXPECT_GT(p.count(10, 42, 44, 44, pal.green, 40), 40)
                << "the compact power button is not lit";
            // The background gradient runs from palette 2 to 3 (not probed here: the scope covers
            // most of it); the border is the accent while the effects are on.
            continue;
        }

        const FullLayout l = full_layout(c.lw, c.lh);
        win::Shot shot = shot_when(app, [&](const win::Shot& sh) {
            return Probe{sh, s}.count(l.power_icon_x() - 10, 26, 20, 20, pal.green, 40) > 8 * s * s;
        });
        ASSERT_TRUE(shot.ok());
        shot.save(std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
                  "/view-" + std::to_string(&c - cases.data()) + ".png");
        const Probe p{shot, s};
        // Window background between the left edge and the panels: the theme's gradient.
        const float t = 120.0f / c.lh;
        std::uint32_t bg = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double a = (pal.bg_top >> shift) & 0xff, b = (pal.bg_bottom >> shift) & 0xff;
            bg |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
        }
        EXPECT_LE(win::distance(p.px(8, 120), bg), 10) << std::hex << p.px(8, 120) << " vs " << bg;
        // The power icon is green while the effects are on.
        EXPECT_GT(p.count(l.power_icon_x() - 10, 26, 20, 20, pal.green, 40), 8 * s * s);
        // The product name is drawn (tinted glyphs) in the title area.
        EXPECT_GT(p.count(72, 14, 200, 38, bg, 40), 60 * s * s) << "no product name";
        if (c.view == 1) {
            // Collapsed: the scope panel ends at 300, and nothing of the strips follows.
            const std::uint32_t below = p.px(100, 315);
            EXPECT_LE(win::distance(below, p.px(8, 315)), 6) << std::hex << below;
            continue;
        }
        // Each strip's accent bar in its module colour when the module is on, dimmed when off.
        for (int i = 0; i < 8; ++i) {
            const std::uint32_t got = p.px(l.strip_x(i) + l.sw / 2, 302.5f);
            const int d = p.nearest(l.strip_x(i) + l.sw / 2, 302.5f, module_color(i, c.dark));
            if (canyon.modules[i].on)
                EXPECT_LE(d, 40) << "strip " << i << " " << std::hex << got;
            else
                EXPECT_GT(d, 60) << "strip " << i << " " << std::hex << got;
        }
        // The limiter's lamp is green: limiter on, effects on.
        EXPECT_GT(p.count(l.lamp_x() - 4, l.knob1_y - 4, 9, 9, pal.green, 50), 10 * s * s);
        // The status dot is green: running and active.
        EXPECT_GT(p.count(500, c.lh - 37, c.lw - 518, 10, pal.green, 40), 20 * s * s);
    }
}

// The status dot's colour for each engine state, and the power button off.
TEST_F(Views, TheStatusLineFollowsTheEngine) {
    const FullLayout l = full_layout(1180, 780);
    auto dot = [&](const win::Shot& sh, std::uint32_t rgb) {
        return Probe{sh, 1}.count(500, 743, 662, 10, rgb, 40);
    };

    {
        SCOPED_TRACE("effects off");
        win::App app;
        ASSERT_TRUE(app.start({"--off"}));
        ASSERT_NE(app.wait_window(), 0u);
        win::Shot shot = shot_when(app, [&](const win::Shot& sh) {
            return dot(sh, kDark.green) > 20 || dot(sh, 0x4a5462) > 20;
        });
        const Probe p{shot, 1};
        EXPECT_EQ(p.count(l.power_icon_x() - 10, 26, 20, 20, kDark.green, 40), 0)
            << "power icon lit while off";
        EXPECT_GT(p.count(l.power_icon_x() - 10, 26, 20, 20, 0x7c8898, 30), 8);
        // Every module strip in its off colours.
        for (int i = 0; i < 8; ++i)
            EXPECT_GT(win::distance(p.px(l.strip_x(i) + l.sw / 2, 302), module_color(i, true)), 60)
                << i;
        // Effects off: the status dot is the bypass colour, the limiter never lit.
        EXPECT_GT(dot(shot, 0x4a5462), 20);
        EXPECT_EQ(p.count(l.lamp_x() - 4, l.knob1_y - 4, 9, 9, kDark.green, 50), 0);
    }
    {
        SCOPED_TRACE("no sound server");
        win::App app;
        ASSERT_TRUE(app.start({}, {"PULSE_SERVER=unix:/nonexistent/socket"}));
        ASSERT_NE(app.wait_window(), 0u);
        win::Shot shot = shot_when(
            app, [&](const win::Shot& sh) { return dot(sh, kDark.red) > 20; }, 15000);
        EXPECT_GT(dot(shot, kDark.red), 20) << app.log();
    }
    {
        SCOPED_TRACE("no device");
        win::App app;
        ASSERT_TRUE(app.start({"--device", "gone"}));
        ASSERT_NE(app.wait_window(), 0u);
        win::Shot shot = shot_when(
            app, [&](const win::Shot& sh) { return dot(sh, kDark.amber) > 20; }, 15000);
        EXPECT_GT(dot(shot, kDark.amber), 20) << app.log();
    }
    {
        SCOPED_TRACE("another installation holds the sound");
        probe::Session other;
        ASSERT_TRUE(other.start());
        ASSERT_TRUE(other.wait_running(true, 15000));
        win::App app;
        ASSERT_TRUE(app.start());
        ASSERT_NE(app.wait_window(), 0u);
        win::Shot shot = shot_when(
            app, [&](const win::Shot& sh) { return dot(sh, kDark.amber) > 20; }, 15000);
        EXPECT_GT(dot(shot, kDark.amber), 20) << app.log();
        EXPECT_TRUE(app.wait_log("Eine andere Installation laeuft", 5000));
        app.signal(SIGTERM);
        EXPECT_EQ(exit_code(app.wait_exit()), 0);
        EXPECT_TRUE(other.quit());
    }
}

}  // namespace
