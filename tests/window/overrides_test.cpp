// The command line's overrides: what the run does with them and which of them the settings file
// remembers afterwards.
#include <signal.h>

#include <functional>

#include "fx/params.h"
#include "tests/window/window_fixture.h"

namespace {

// One row of the table below, describing a complete run of the program. The loop writes the
// settings that before prepares, starts the program with args, polls the window until it measures
// w by h, ends the run, and only then hands the saved settings to check.
struct Case {
    const char* name;
    std::vector<std::string> args;
    // May be null: then no settings file is written ahead of the run.
    std::function<void(Settings&)> before;  // the settings file the run starts from
    int w, h;                               // expected window size
    std::function<void(const Settings&)> check;
};

class Overrides : public WindowTest {};

TEST_F(Overrides, ActAsGivenAndTheRememberedOnesStay) {
    // Declared ahead of the table because the preset case captures it by reference and reads it
    // when its check runs.
    const fx::Params hall =
        fx::presets()[static_cast<std::size_t>(fx::find_preset("preset_hall"))].params;
    const std::vector<Case> cases = {
        {"compact with a size",
         {"--compact", "--size", "500x200"},
         nullptr,
         500,
         157,
         [](const Settings& s) {
             EXPECT_TRUE(s.compact);
             // Height follows width: the 200 asked for is not kept, and the result lands in the
             // compact view's own size fields.
             EXPECT_EQ(s.mini_w, 500);
             EXPECT_EQ(s.mini_h, 157);
         }},
        {"settings turns compact off first",
         {"--compact", "--settings", "--size", "1300x900"},
         nullptr,
         1300,
         859,
         [](const Settings& s) {
             EXPECT_FALSE(s.compact);
             // With the full view back, the size goes to win_w and win_h. The height keeps the
             // 1180x780 shape: 1300 * 780 / 1180 is about 859, not 900.
             EXPECT_EQ(s.win_w, 1300);
             EXPECT_EQ(s.win_h, 859);
         }},
        {"collapsed",
         {"--collapsed"},
         nullptr,
         1180,
         330,
         [](const Settings& s) { EXPECT_TRUE(s.collapsed); }},
        {"light theme",
         {"--theme", "light"},
         nullptr,
         1180,
         780,
         [](const Settings& s) { EXPECT_EQ(s.theme, "light"); }},
        {"unknown theme",
         {"--theme", "blue"},
         [](Settings& s) { s.theme = "light"; },
         1180,
         780,
         [](const Settings& s) { EXPECT_EQ(s.theme, "light"); }},
        {"preset",
         {"--preset", "hall"},
         nullptr,
         1180,
         780,
         [&](const Settings& s) {
             // The argument is the short "hall", while the file holds the prefixed key.
             EXPECT_EQ(s.preset, "b:preset_hall");
             EXPECT_TRUE(fx::same(s.params, hall));
         }},
        {"unknown preset",
         {"--preset", "nonesuch"},
         [](Settings& s) { s.preset = "b:preset_canyon"; },
         1180,
         780,
         [](const Settings& s) { EXPECT_EQ(s.preset, "b:preset_canyon"); }},
        {"off", {"--off"}, nullptr, 1180, 780, [](const Settings& s) { EXPECT_FALSE(s.active); }},
        {"off at start by setting",
         {},
         [](Settings& s) {
             // The two flags disagree on purpose: active starts out true, so finding it false
             // afterwards shows that active_on_start decided.
             s.active_on_start = false;
             s.active = true;
         },
         1180,
         780,
         [](const Settings& s) { EXPECT_FALSE(s.active); }},
        {"size without a value",
         {"--size"},
         [](Settings& s) {
             // Differs from the default 1180x780, so a kept size can be told from a reset one; 661
             // is 1000 * 780 / 1180 rounded, which already fits the window's shape.
             s.win_w = 1000;
             s.win_h = 661;
         },
         1000,
         661,
         [](const Settings& s) { EXPECT_EQ(s.win_w, 1000); }},
        {"size with a zero",
         {"--size", "0x500"},
         nullptr,
         1180,
         780,
         [](const Settings& s) { EXPECT_EQ(s.win_w, 1180); }},
        {"device for this run only",
         {"--device", "headphones"},
         nullptr,
         1180,
         780,
         [](const Settings& s) { EXPECT_EQ(s.output, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win::App app;
        if (c.before) {
            Settings s;
            c.before(s);
            // settings::save runs in the test's own process, so the variable points it at this
            // app's directory just for the call. This has to happen before the start.
            setenv("XDG_CONFIG_HOME", app.config_dir().c_str(), 1);
            ASSERT_TRUE(settings::save(s));
            unsetenv("XDG_CONFIG_HOME");
        }
        ASSERT_TRUE(app.start(c.args));
        const unsigned long id = app.wait_window();
        ASSERT_NE(id, 0u) << app.log();
        ASSERT_TRUE(app.wait_log("Erstes Bild nach ")) << app.log();
        // Polled, since the window may reach its final size only some time after the first frame.
        EXPECT_TRUE(win::eventually(
            [&] {
                win::Geometry g = win::geometry(id);
                return g.w == c.w && g.h == c.h;
            },
            5000))
            << win::geometry(id).w << "x" << win::geometry(id).h;
        // The saved file is checked only after a clean exit, so that what is written on the way
        // out counts too.
        app.signal(SIGTERM);
        ASSERT_EQ(exit_code(app.wait_exit()), 0) << app.log();
        c.check(app.saved());
    }
    expect_server_restored();
}

// "--device" plays there for this run; "--no-takeover" leaves the default and the streams alone.
TEST_F(Overrides, DeviceAndNoTakeoverAffectTheSound) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    ASSERT_TRUE(rig::wait_until([&] { return tone.sink_input() != rig::kNone; }, 5000));
    // Taken again now that the tone's stream exists, so the later comparison starts from a server
    // with the tone playing.
    before_ = probe::server_state();
    {
        win::App app;
        ASSERT_TRUE(app.start({"--device", "headphones", "--preset", "helium"}));
        ASSERT_NE(app.wait_window(), 0u);
        // The preset raises the tone by about seven semitones: 440 * 2^(7/12) is about 659.3.
        // Hearing that on the headphones' monitor proves both the processing and the routing, as
        // the plain 440 lies far outside the tolerance of 6.
        rig::Analysis a = rig::measure_until(
            "headphones.monitor", [](const rig::Analysis& x) { return std::abs(x.hz - 659.3) < 6; },
            15000);
        EXPECT_NEAR(a.hz, 659.3, 6) << "the processed sound did not reach the chosen device";
        app.signal(SIGTERM);
        EXPECT_EQ(exit_code(app.wait_exit()), 0);
    }
    expect_server_restored();
    {
        win::App app;
        // The same preset as before, so a tone that did pass through the program would not measure
        // 440 here.
        ASSERT_TRUE(app.start({"--no-takeover", "--preset", "helium"}));
        ASSERT_NE(app.wait_window(), 0u);
        ASSERT_TRUE(app.wait_log("Erstes Bild nach "));
        EXPECT_EQ(rig::default_sink(), "speakers");
        rig::Analysis a = rig::measure("speakers.monitor", 1.0);
        EXPECT_NEAR(a.hz, 440.0, 6) << "the tone was taken over";
        EXPECT_EQ(probe::server_state().default_sink, before_.default_sink);
        app.signal(SIGTERM);
        EXPECT_EQ(exit_code(app.wait_exit()), 0);
    }
    expect_server_restored();
}

}  // namespace
