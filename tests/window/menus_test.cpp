// The preset and device menus as a hand uses them: rows found where the list lays them out,
// choices that reach the parameters, the label, the settings file and the sound.
#include <signal.h>
#include <stdlib.h>

#include <cmath>

#include "fx/params.h"
#include "tests/window/window_fixture.h"

namespace {

// Full view at 1180 x 780, dark theme. The preset button ends at x 1012 and is at least 180
// wide, so x 900 lies on every row of its list, clear of the delete crosses.
constexpr int kRowX = 900;
constexpr int kPresetButtonX = 990, kPresetButtonY = 35;
constexpr std::uint32_t kAccent = 0xa27bff;    // the selected row's dot
constexpr std::uint32_t kDimText = 0x7c8898;   // headings and delete crosses
constexpr std::uint32_t kListFill = 0x13171f;  // the list's body

// Centre of row k of a list opening below the header's buttons (bottom 54, 4 below, 4 margin).
int preset_row_y(int k) {
    return 58 + 4 + 28 * k + 14;
}

std::string run_dir() {
    return getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp";
}

win::Shot shot_when(const win::App& app, const std::function<bool(const win::Shot&)>& ready,
                    int timeout_ms = 8000) {
    win::Shot shot;
    win::eventually(
        [&] {
            shot = app.shot();
            return shot.ok() && ready(shot);
        },
        timeout_ms, 100);
    return shot;
}

// The number of rows the preset list shows: the height of its body, followed down a column
// just inside its right edge (the button's), clear of text, crosses and the rounded corner.
int preset_rows(const win::Shot& s) {
    int y = 62;
    while (y < s.h() && win::distance(s.px(1004, y), kListFill) <= 3) ++y;
    const int rows = static_cast<int>(std::lround((y - 58 - 8) / 28.0));
    return rows > 0 ? rows : 0;
}

// Accent pixels where a row of the preset list has its dot: the list starts between x 772 and
// 832, its dot 16 further right.
int dots(const win::Shot& s, int row_y) {
    return s.count(780, row_y - 6, 80, 12, kAccent, 30);
}

// The x of a row's delete cross: the rightmost dim-text pixels in the row.
int cross_x(const win::Shot& s, int row_y) {
    for (int x = 1175; x > 900; --x)
        if (s.count(x, row_y - 5, 1, 10, kDimText, 24) > 0) return x - 4;
    return -1;
}

// Pixels of the preset button's label, to tell two labels apart.
std::vector<std::uint32_t> label_pixels(const win::Shot& s) {
    std::vector<std::uint32_t> out;
    for (int y = 22; y < 50; ++y)
        for (int x = 776; x < 985; ++x) out.push_back(s.px(x, y));
    return out;
}

void seed(const win::App& app, const Settings& s) {
    setenv("XDG_CONFIG_HOME", app.config_dir().c_str(), 1);
    ASSERT_TRUE(settings::save(s));
    unsetenv("XDG_CONFIG_HOME");
}

const fx::Preset& builtin(const char* key) {
    return fx::presets()[static_cast<std::size_t>(fx::find_preset(key))];
}

// The device list opens upward from the button at the window's bottom (top 730). Its body is
// found from its bottom up, in a column clear of the short device names.
constexpr int kDeviceButtonX = 400, kDeviceButtonY = 748, kDeviceListBottom = 726;
int device_row_y(int k, int rows) {
    return kDeviceListBottom - 28 * rows - 4 + 28 * k + 14;
}
int device_rows(const win::Shot& s) {
    int y = kDeviceListBottom - 2;
    while (y > 0 && win::distance(s.px(kDeviceButtonX, y), kListFill) <= 3) --y;
    const int rows = static_cast<int>(std::lround((kDeviceListBottom - y - 8) / 28.0));
    return rows > 0 ? rows : 0;
}
// Accent pixels of a device row's dot: the list starts at the button, right of the label.
int device_dots(const win::Shot& s, int row_y) {
    return s.count(60, row_y - 6, 120, 12, kAccent, 30);
}

class Menus : public WindowTest {
  protected:
    // Starts the program and waits until its first picture is on screen.
    unsigned long start(win::App& app, const std::vector<std::string>& args = {}) {
        if (!app.start(args)) return 0;
        const unsigned long id = app.wait_window();
        if (id == 0 || !app.wait_log("Erstes Bild nach ")) return 0;
        win::xdotool({"windowactivate", "--sync", std::to_string(id)});
        win::wait_settled(id);
        return id;
    }
    // Opens the preset menu and waits until n rows are drawn.
    ::testing::AssertionResult open_presets(const win::App& app, int n) {
        win::click(app.window(), kPresetButtonX, kPresetButtonY);
        // The pointer off the list, so that no row is lit.
        win::point_at(app.window(), 1170, 10);
        int got = 0;
        win::Shot shot =
            shot_when(app, [&](const win::Shot& s) { return (got = preset_rows(s)) == n; });
        if (got == n) return ::testing::AssertionSuccess();
        shot.save(run_dir() + "/menus-presets-" + std::to_string(n) + ".png");
        return ::testing::AssertionFailure() << "the list shows " << got << " rows, not " << n;
    }
    ::testing::AssertionResult open_devices(const win::App& app, int n, win::Shot* out) {
        win::click(app.window(), kDeviceButtonX, kDeviceButtonY);
        win::point_at(app.window(), 1170, 10);
        int got = 0;
        *out = shot_when(app, [&](const win::Shot& s) { return (got = device_rows(s)) == n; });
        if (got == n) return ::testing::AssertionSuccess();
        out->save(run_dir() + "/menus-devices-" + std::to_string(n) + ".png");
        return ::testing::AssertionFailure() << "the list shows " << got << " rows, not " << n;
    }
};

TEST_F(Menus, PresetRowsInOrderChooseTheirPreset) {
    win::App app;
    ASSERT_NE(start(app), 0u) << app.log();
    const int n = static_cast<int>(fx::presets().size());
    std::vector<std::vector<std::uint32_t>> labels;
    for (int k = 1; k <= n; ++k) {
        const fx::Preset& p = fx::presets()[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE(p.key);
        ASSERT_TRUE(open_presets(app, 1 + n));
        win::click(app.window(), kRowX, preset_row_y(k));
        EXPECT_TRUE(win::eventually([&] { return app.saved().preset == "b:" + p.key; }, 8000, 100))
            << app.saved().preset;
        // The list closed with the pick; the label names the preset once the glide is over.
        win::point_at(app.window(), 1170, 10);
        win::Shot shot = shot_when(app, [&](const win::Shot& s) { return preset_rows(s) == 0; });
        labels.push_back(label_pixels(shot));
    }
    // The glide ends on the last one's parameters and saves them.
    EXPECT_TRUE(win::eventually(
        [&] { return fx::same(app.saved().params, fx::presets().back().params); }, 8000, 100));
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) EXPECT_NE(labels[a], labels[b]) << a << " and " << b;

    // The chosen row carries the dot when the menu opens again; the heading does nothing.
    ASSERT_TRUE(open_presets(app, 1 + n));
    win::Shot shot = app.shot();
    EXPECT_GT(dots(shot, preset_row_y(n)), 10);
    EXPECT_EQ(dots(shot, preset_row_y(n - 1)), 0);
    win::click(app.window(), kRowX, preset_row_y(0));
    win::point_at(app.window(), 1170, 10);
    EXPECT_FALSE(win::eventually([&] { return preset_rows(app.shot()) != 1 + n; }, 1500))
        << "the heading closed the list";
    EXPECT_EQ(app.saved().preset, "b:" + fx::presets().back().key);
    // A press outside closes it without a pick.
    win::click(app.window(), 600, 700);
    EXPECT_TRUE(win::eventually([&] { return preset_rows(app.shot()) == 0; }, 5000));
    EXPECT_EQ(app.saved().preset, "b:" + fx::presets().back().key);
}

TEST_F(Menus, HeliumFromTheMenuIsHeard) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    ASSERT_TRUE(rig::wait_until([&] { return tone.sink_input() != rig::kNone; }, 5000));
    win::App app;
    ASSERT_NE(start(app, {"--preset", "clean"}), 0u) << app.log();
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 10000));
    rig::Analysis a = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& x) { return std::abs(x.hz - 440) < 6; }, 10000);
    ASSERT_NEAR(a.hz, 440, 6) << "the tone did not come through clean";
    ASSERT_TRUE(open_presets(app, 1 + static_cast<int>(fx::presets().size())));
    win::click(app.window(), kRowX, preset_row_y(1 + fx::find_preset("preset_helium")));
    a = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& x) { return std::abs(x.hz - 659.3) < 6; },
        15000);
    EXPECT_NEAR(a.hz, 659.3, 6) << "helium did not reach the speakers";
    EXPECT_TRUE(win::eventually([&] { return app.saved().preset == "b:preset_helium"; }, 5000));
}

TEST_F(Menus, UserPresetsFollowTheirHeadingAndCanBeDeleted) {
    win::App app;
    Settings seeded;
    fx::Params mine = builtin("preset_hall").params;
    mine.modules[0].on = true;
    mine.modules[0].mix = 0.5f;
    seeded.user_presets = {{"Mein Klang", mine}, {"Zweiter", builtin("preset_jet").params}};
    seeded.preset = "b:preset_clean";
    seeded.params = builtin("preset_clean").params;
    seed(app, seeded);
    ASSERT_NE(start(app), 0u) << app.log();
    const int n = static_cast<int>(fx::presets().size());

    // Built-ins, the user heading, the two user presets in their order.
    ASSERT_TRUE(open_presets(app, 1 + n + 1 + 2));
    win::click(app.window(), kRowX, preset_row_y(n + 2));
    ASSERT_TRUE(win::eventually(
        [&] {
            const Settings s = app.saved();
            return s.preset == "u:Mein Klang" && fx::same(s.params, mine);
        },
        8000, 100))
        << app.saved().preset;

    // The second one's cross removes only it; the list stays open with one row less.
    ASSERT_TRUE(open_presets(app, 1 + n + 1 + 2));
    win::Shot shot = app.shot();
    const int x = cross_x(shot, preset_row_y(n + 3));
    ASSERT_GT(x, 0) << "no delete cross on the user preset's row";
    win::click(app.window(), x, preset_row_y(n + 3));
    win::point_at(app.window(), 1170, 10);
    EXPECT_TRUE(win::eventually([&] { return preset_rows(app.shot()) == 1 + n + 1 + 1; }, 5000));
    ASSERT_TRUE(win::eventually([&] { return app.saved().user_presets.size() == 1; }, 5000));
    EXPECT_EQ(app.saved().user_presets[0].name, "Mein Klang");
    EXPECT_EQ(app.saved().preset, "u:Mein Klang");

    // Deleting the chosen one keeps the sound, forgets the name and takes the heading with it.
    win::click(app.window(), x, preset_row_y(n + 2));
    win::point_at(app.window(), 1170, 10);
    EXPECT_TRUE(win::eventually([&] { return preset_rows(app.shot()) == 1 + n; }, 5000));
    ASSERT_TRUE(win::eventually([&] { return app.saved().user_presets.empty(); }, 5000));
    const Settings after = app.saved();
    EXPECT_EQ(after.preset, "");
    EXPECT_TRUE(fx::same(after.params, mine));
    // No row carries the dot any more.
    shot = app.shot();
    for (int k = 0; k <= n; ++k) EXPECT_EQ(dots(shot, preset_row_y(k)), 0) << k;
}

// Follow the system, then each device in the server's order; the choice plays there and is
// remembered.
TEST_F(Menus, DeviceMenuListsTheDevicesAndPlaysOnTheChosenOne) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    ASSERT_TRUE(rig::wait_until([&] { return tone.sink_input() != rig::kNone; }, 5000));
    before_ = probe::server_state();
    win::App first;
    ASSERT_NE(start(first, {"--preset", "helium"}), 0u) << first.log();
    win::Shot shot;
    ASSERT_TRUE(open_devices(first, 3, &shot));
    EXPECT_GT(device_dots(shot, device_row_y(0, 3)), 10) << "following the system is not marked";
    EXPECT_EQ(device_dots(shot, device_row_y(1, 3)), 0);
    EXPECT_EQ(device_dots(shot, device_row_y(2, 3)), 0);
    win::click(first.window(), kDeviceButtonX, device_row_y(2, 3));
    rig::Analysis a = rig::measure_until(
        "headphones.monitor", [](const rig::Analysis& x) { return std::abs(x.hz - 659.3) < 6; },
        15000);
    EXPECT_NEAR(a.hz, 659.3, 6) << "the processed sound did not move to the headphones";
    EXPECT_LT(rig::measure("speakers.monitor", 0.5).rms_db, -60) << "the speakers still play";
    ASSERT_TRUE(win::eventually([&] { return first.saved().output == "headphones"; }, 5000));
    first.signal(SIGTERM);
    ASSERT_EQ(exit_code(first.wait_exit()), 0) << first.log();

    // The next start plays there again and marks it; the first device row is the speakers.
    win::App next(first.config_dir());
    ASSERT_NE(start(next, {"--preset", "helium"}), 0u) << next.log();
    a = rig::measure_until(
        "headphones.monitor", [](const rig::Analysis& x) { return std::abs(x.hz - 659.3) < 6; },
        15000);
    EXPECT_NEAR(a.hz, 659.3, 6) << "the remembered device was not used";
    ASSERT_TRUE(open_devices(next, 3, &shot));
    EXPECT_EQ(device_dots(shot, device_row_y(0, 3)), 0);
    EXPECT_GT(device_dots(shot, device_row_y(2, 3)), 10) << "the chosen device is not marked";
    win::click(next.window(), kDeviceButtonX, device_row_y(1, 3));
    EXPECT_TRUE(win::eventually([&] { return next.saved().output == "speakers"; }, 5000));
    ASSERT_TRUE(open_devices(next, 3, &shot));
    win::click(next.window(), kDeviceButtonX, device_row_y(0, 3));
    EXPECT_TRUE(win::eventually([&] { return next.saved().output.empty(); }, 5000));
    next.signal(SIGTERM);
    ASSERT_EQ(exit_code(next.wait_exit()), 0) << next.log();
    expect_server_restored();
}

// The list the hand sees stays what it was while a device goes and comes back.
TEST_F(Menus, ADeviceLeavingWhileTheMenuIsOpenBreaksNothing) {
    win::App app;
    ASSERT_NE(start(app), 0u) << app.log();
    win::Shot shot;
    ASSERT_TRUE(open_devices(app, 3, &shot));
    ASSERT_TRUE(rig::control("unplug", "headphones"));
    ASSERT_TRUE(rig::wait_until([] { return !rig::has_sink("headphones"); }, 5000));
    win::point_at(app.window(), kDeviceButtonX, device_row_y(2, 3));
    win::click(app.window(), kDeviceButtonX, device_row_y(2, 3));
    EXPECT_TRUE(win::eventually([&] { return app.saved().output == "headphones"; }, 5000));
    ASSERT_TRUE(rig::control("plug", "headphones"));
    ASSERT_TRUE(rig::wait_until([] { return rig::has_sink("headphones"); }, 5000));
    // Still answering: the list opens again with both devices.
    EXPECT_TRUE(open_devices(app, 3, &shot));
    win::click(app.window(), 600, 400);
    EXPECT_EQ(app.proc().wait(0), -1) << "the program ended";
    app.signal(SIGTERM);
    EXPECT_EQ(exit_code(app.wait_exit()), 0) << app.log();
}

}  // namespace
