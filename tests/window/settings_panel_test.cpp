// The settings panel in the real program: opened by a click on the gear and at start, every
// switch clicked as a hand would, and what is left in the settings file and the autostart
// directory after the program has ended.
#include <signal.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/window/hand.h"
#include "tests/window/window_fixture.h"

namespace {

namespace fs = std::filesystem;

// Palette entries of the panel, dark and light: switch on, switch off, the theme half's fill.
constexpr std::uint32_t kDarkOn = 0x2be38b, kDarkOff = 0x4a5462;
constexpr std::uint32_t kLightOn = 0x12a865, kLightOff = 0x9aa5b2;
// The light theme's accent at 85 % over its recessed field (white).
constexpr std::uint32_t kLightActiveHalf = 0x8262e6;

// The panel's columns at the full view's reference size (820 wide, centred in 1180).
constexpr int kPanelX = 180, kLeft = kPanelX + 28, kRowW = 366;
constexpr int kPillX = kLeft + 23;  // between the two knob positions

std::string read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// The panel's top edge, found from a switch whose pill is known to be on: the panel's height
// follows the about column's texts, so it is measured, not assumed.
int panel_top(const win::App& app, int row, std::uint32_t on) {
    int top = -1;
    win::eventually(
        [&] {
            const win::Shot shot = app.shot();
            if (!shot.ok()) return false;
            for (int y = 0; y < shot.h(); ++y) {
                if (win::distance(shot.px(kPillX, y), on) <= 30) {
                    top = y - (70 + 44 * row + 5);
                    return true;
                }
            }
            return false;
        },
        10000);
    return top;
}

bool shows(const win::App& app, int x, int y, std::uint32_t rgb, int tolerance = 30) {
    return win::eventually(
        [&] {
            const win::Shot shot = app.shot();
            return shot.ok() && win::distance(shot.px(x, y), rgb) <= tolerance;
        },
        10000);
}

class SettingsPanelWindow : public WindowTest {
  protected:
    // The pointer goes to the row first, and the click follows once the program shows the
    // row hovered: a press right after a jump of the pointer may reach it with the old position.
    // Each click lands far from the one before, so that two are never a double click.
    void click_row(const win::App& app, int top, int row, std::uint32_t pill) {
        far_ = !far_;
        const int x = kLeft + (far_ ? 250 : 70), y = top + 70 + 44 * row + 17;
        const hand::Hand h(app.window());
        ASSERT_TRUE(h.move(static_cast<float>(x), static_cast<float>(y)));
        const std::uint32_t lit = mix_white(pill);
        EXPECT_TRUE(shows(app, kPillX, pill_y(top, row), lit, 8))
            << "row " << row << " not hovered";
        ASSERT_TRUE(h.click(static_cast<float>(x), static_cast<float>(y)));
    }
    static std::uint32_t mix_white(std::uint32_t rgb) {
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const float c = static_cast<float>((rgb >> shift) & 0xff);
            out |= static_cast<std::uint32_t>(std::lround(c + (255 - c) * 0.12f)) << shift;
        }
        return out;
    }
    void click(const win::App& app, int x, int y) {
        ASSERT_TRUE(hand::Hand(app.window()).click(static_cast<float>(x), static_cast<float>(y)));
    }
    int pill_y(int top, int row) const { return top + 70 + 44 * row + 17; }

    bool far_ = false;
};

TEST_F(SettingsPanelWindow, EveryToggleIsKeptAfterTheRun) {
    win::App app;
    const std::string entry = app.config_dir() + "/.config/autostart/Orvalune.desktop";
    ASSERT_TRUE(app.start());
    const unsigned long id = app.wait_window();
    ASSERT_NE(id, 0u) << app.log();
    ASSERT_TRUE(app.wait_log("Erstes Bild nach ")) << app.log();

    // The gear opens the panel; the effects-at-start switch is on by default.
    click(app, 1180 - 60 + 21, 16 + 19);
    const int top = panel_top(app, 1, kDarkOn);
    ASSERT_GE(top, 0) << "no panel after the click on the gear";
    EXPECT_TRUE(shows(app, kPillX, pill_y(top, 0), kDarkOff)) << "autostart starts off";

    // Autostart: on, off, on again; the file follows each click, the switch shows it.
    for (const bool on : {true, false, true}) {
        SCOPED_TRACE(on ? "autostart on" : "autostart off");
        click_row(app, top, 0, on ? kDarkOff : kDarkOn);
        EXPECT_TRUE(win::eventually([&] { return fs::exists(entry) == on; }, 5000));
        EXPECT_TRUE(shows(app, kPillX, pill_y(top, 0), on ? kDarkOn : kDarkOff));
    }

    click_row(app, top, 1, kDarkOn);
    EXPECT_TRUE(shows(app, kPillX, pill_y(top, 1), kDarkOff));
    click_row(app, top, 2, kDarkOn);
    EXPECT_TRUE(shows(app, kPillX, pill_y(top, 2), kDarkOff));

    // The light half of the theme field repaints the panel at once.
    click(app, kLeft + kRowW - 50, top + 254 + 17);
    EXPECT_TRUE(shows(app, kLeft + kRowW - 50 - 40, top + 254 + 6, kLightActiveHalf));
    EXPECT_TRUE(shows(app, kLeft + 4, top + 8, 0xf6f8fa, 24)) << "the panel is light";

    // Escape closes it; reopened by the gear it reads the autostart state anew.
    ASSERT_TRUE(win::xdotool({"key", "--window", std::to_string(id), "Escape"}));
    EXPECT_TRUE(win::eventually(
        [&] {
            const win::Shot shot = app.shot();
            return shot.ok() && win::distance(shot.px(kPillX, pill_y(top, 0)), kLightOn) > 30;
        },
        10000))
        << "the panel stayed open";
    fs::remove(entry);
    click(app, 1180 - 60 + 21, 16 + 19);
    EXPECT_TRUE(shows(app, kPillX, pill_y(top, 0), kLightOff));
    EXPECT_TRUE(shows(app, kPillX, pill_y(top, 1), kLightOff));
    EXPECT_TRUE(shows(app, kLeft + kRowW - 90, top + 254 + 6, kLightActiveHalf));
    click_row(app, top, 0, kLightOff);
    EXPECT_TRUE(win::eventually([&] { return fs::exists(entry); }, 5000));

    app.signal(SIGTERM);
    ASSERT_EQ(exit_code(app.wait_exit()), 0) << app.log();
    const Settings s = app.saved();
    EXPECT_FALSE(s.active_on_start);
    EXPECT_FALSE(s.compact_on_top);
    EXPECT_EQ(s.theme, "light");

    const std::string program = fs::canonical(rig::built("Orvalune")).string();
    const std::string text = read(entry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=Orvalune\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nExec=\"" + program + "\"\nIcon=orvalune\n"), std::string::npos) << text;
    EXPECT_TRUE(app.log().find("Autostart eingetragen") != std::string::npos);
    EXPECT_TRUE(app.log().find("Autostart entfernt") != std::string::npos);
    expect_server_restored();
}

TEST_F(SettingsPanelWindow, OpenAtStartShowsTheEntryAndRemovesIt) {
    win::App app;
    const std::string entry = app.config_dir() + "/.config/autostart/Orvalune.desktop";
    fs::create_directories(fs::path(entry).parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nExec=/nowhere/orvalune\n";
    ASSERT_TRUE(app.start({"--settings"}));
    ASSERT_NE(app.wait_window(), 0u) << app.log();
    const int top = panel_top(app, 0, kDarkOn);
    ASSERT_GE(top, 0) << "the panel did not open at start with autostart shown on";
    click_row(app, top, 0, kDarkOn);
    EXPECT_TRUE(win::eventually([&] { return !fs::exists(entry); }, 5000));
    EXPECT_TRUE(shows(app, kPillX, pill_y(top, 0), kDarkOff));
    app.signal(SIGTERM);
    ASSERT_EQ(exit_code(app.wait_exit()), 0) << app.log();
    EXPECT_FALSE(fs::exists(entry));
    expect_server_restored();
}

}  // namespace
