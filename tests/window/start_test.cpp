// Starting and ending the program on a desktop: the window it opens, the sound it processes, the
// ways it ends, and what it does when there is no display.
#include <signal.h>
#include <sys/wait.h>

#include <regex>

#include "tests/window/window_fixture.h"

namespace {

// Seven equal-tempered semitones, 2^(7/12) or about 1.4983, so roughly 659.3 Hz. That is some 219
// Hz from the 440 Hz test tone, so an unprocessed tone cannot pass for a shifted one.
constexpr double kHeliumHz = 440.0 * 1.4983;  // a fifth up

// Measures at the speakers' monitor, behind the program's processing, until the pitch is within 6
// Hz of hz or the time runs out. The measurement comes back without a verdict, so the same
// tolerance is applied to it once more: for 659.3 Hz, about 653.3 to 665.3 passes.
bool hears(double hz, int timeout_ms) {
    rig::Analysis a = rig::measure_until(
        "speakers.monitor", [&](const rig::Analysis& x) { return std::abs(x.hz - hz) < 6; },
        timeout_ms);
    return std::abs(a.hz - hz) < 6;
}

TEST_F(WindowTest, OpensItsWindowAndProcessesTheSound) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    win::App app;
    ASSERT_TRUE(app.start({"--preset", "helium"}));
    const unsigned long id = app.wait_window();
    ASSERT_NE(id, 0u) << app.log();

    EXPECT_EQ(win::xprop(id, "_NET_WM_NAME"), "\"Orvalune\"");
    EXPECT_NE(win::xprop(id, "WM_CLASS").find("\"orvalune\""), std::string::npos)
        << win::xprop(id, "WM_CLASS");
    // The size is polled, as the window may be found before it has reached its final geometry.
    EXPECT_TRUE(win::eventually(
        [&] {
            win::Geometry g = win::geometry(id);
            return g.w == 1180 && g.h == 780;
        },
        5000))
        << win::geometry(id).w << "x" << win::geometry(id).h;
    // Starting from 0, the sizes fail the checks below if no icon is read.
    int iw = 0, ih = 0;
    win::icon_size(id, &iw, &ih);
    EXPECT_EQ(iw, 64);
    EXPECT_EQ(ih, 64);

    // The log is copied once below, so the first picture must be reported before the copy is
    // taken.
    ASSERT_TRUE(app.wait_log("Erstes Bild nach ")) << app.log();
    const std::string log = app.log();
    EXPECT_TRUE(std::regex_search(log, std::regex("INFO  Renderer zur Wahl: \\S")));
    // Either renderer kind and either vsync state passes, so the test does not depend on the
    // machine's graphics.
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(
            "INFO  Video: x11, Renderer \\S+ \\((beschleunigt|Software!)\\), (vsync|ohne vsync)")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("INFO  Erstes Bild nach [0-9]+ ms\n")));
    EXPECT_EQ(app.log_count("Erstes Bild nach "), 1);

    EXPECT_TRUE(hears(kHeliumHz, 15000)) << "the tone did not arrive a fifth up on the speakers";
}

// The window manager's close, and the two signals a session sends, all end the run cleanly.
TEST_F(WindowTest, EveryWayOfEndingHandsTheSoundBackAndSaves) {
    struct Case {
        const char* name;
        int sig;  // 0: the window manager's close (Alt+F4)
    };
    // Each way of ending gets its own tone and program, so no case inherits state from the one
    // before.
    for (const Case c : {Case{"close", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(c.name);
        rig::Tone tone;
        ASSERT_TRUE(tone.start(440.0, 0.3f));
        win::App app;
        ASSERT_TRUE(app.start({"--preset", "canyon"}));
        const unsigned long id = app.wait_window();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(app.wait_log("Erstes Bild nach "));
        // The run must have taken over the default sink before it ends; otherwise there would be
        // nothing to hand back and the check below would prove little.
        ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 10000));
        if (c.sig == 0) {
            // The key goes to whichever window has the focus, so the activation has to be complete
            // first.
            ASSERT_TRUE(
                win::xdotool({"windowactivate", "--sync", std::to_string(id), "key", "alt+F4"}));
        } else {
            app.signal(c.sig);
        }
        EXPECT_EQ(exit_code(app.wait_exit(20000)), 0) << app.log();
        tone.stop();
        expect_server_restored();
        // The preset given on the command line as "canyon" is saved under its prefixed key.
        EXPECT_EQ(app.saved().preset, "b:preset_canyon");
        EXPECT_NE(app.log().find("INFO  Beendet"), std::string::npos);
    }
}

TEST_F(WindowTest, AMinimizedWindowRestsWhileTheSoundGoesOn) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    win::App app;
    ASSERT_TRUE(app.start({"--preset", "helium"}));
    const unsigned long id = app.wait_window();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(app.wait_log("Erstes Bild nach "));
    ASSERT_TRUE(win::xdotool({"windowminimize", "--sync", std::to_string(id)}));
    EXPECT_TRUE(app.wait_log("INFO  Fenster nicht sichtbar \xE2\x80\x94 Anzeige ruht", 5000))
        << app.log();
    // Listened to while the window is still minimized; restoring it first would prove nothing
    // about the sound at rest.
    EXPECT_TRUE(hears(kHeliumHz, 15000));
    ASSERT_TRUE(win::xdotool({"windowactivate", "--sync", std::to_string(id)}));
    EXPECT_TRUE(app.wait_log("INFO  Fenster wieder sichtbar", 5000)) << app.log();
    // One line per change of visibility: a message repeated while the window rests would raise the
    // count.
    EXPECT_EQ(app.log_count("Fenster nicht sichtbar"), 1);
    EXPECT_EQ(app.log_count("Fenster wieder sichtbar"), 1);
}

TEST_F(WindowTest, WithoutADisplayItSaysWhyAndHandsTheSoundBack) {
    win::App app;
    // Both variables are emptied, so neither X11 nor Wayland offers a display; the run must end by
    // itself with code 1, without a signal.
    ASSERT_TRUE(app.start({}, {"DISPLAY=", "WAYLAND_DISPLAY="}));
    EXPECT_EQ(exit_code(app.wait_exit(20000)), 1) << app.log();
    EXPECT_NE(app.log().find("FEHLER SDL_Init: "), std::string::npos) << app.log();
    expect_server_restored();
}

TEST_F(WindowTest, TheSoftwareRendererRunsAndSaysSo) {
    win::App app;
    ASSERT_TRUE(app.start({}, {"SDL_RENDER_DRIVER=software"}));
    ASSERT_NE(app.wait_window(), 0u);
    ASSERT_TRUE(app.wait_log("Erstes Bild nach ")) << app.log();
    // Two separate facts: the renderer that was requested, and the kind the program reports as
    // actually in use.
    EXPECT_NE(app.log().find("INFO  Renderer vorgegeben: software"), std::string::npos);
    EXPECT_NE(app.log().find(" (Software!)"), std::string::npos) << app.log();
    app.signal(SIGTERM);
    EXPECT_EQ(exit_code(app.wait_exit()), 0);
}

}  // namespace
