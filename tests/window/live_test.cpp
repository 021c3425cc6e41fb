// The live parts: the oscilloscope and the meters follow the sound and fall back in silence; the
// oscilloscope's batched drawing proves itself against the renderer's own, and still draws when
// the batched path is switched off.
#include <signal.h>

#include <algorithm>
#include <regex>

#include "tests/window/window_fixture.h"

namespace {

constexpr std::uint32_t kLeft = 0xb98cff, kRight = 0x35dcff, kMeterGreen = 0x3be25a;
constexpr std::uint32_t kEcho = 0xffc53d;

// Trace pixels of the oscilloscope away from its middle line (full view at 1180 x 780: the
// scope is {34, 110, 1038, 116}, its middle at y 168).
int trace(const win::Shot& s) {
    return s.count(40, 112, 1026, 46, kLeft, 70) + s.count(40, 112, 1026, 46, kRight, 70) +
           s.count(40, 180, 1026, 44, kLeft, 70) + s.count(40, 180, 1026, 44, kRight, 70);
}
int meter(const win::Shot& s) {
    return s.count(1116, 114, 30, 100, kMeterGreen, 40);
}
// The echo strip's level meter (strip 6 of the full view at 1180 x 780).
int echo_level(const win::Shot& s) {
    const float sw = (1180 - 36 - 24 - 64) / 9.75f, x = 30 + 6 * (sw + 8);
    const float fader_x = x + 0.45f * sw, level_x = fader_x + std::min(0.36f * sw, 36.0f) / 2 + 5;
    return s.count(static_cast<int>(level_x) - 1, 520, 8, 150, kEcho, 60);
}

class Live : public WindowTest {};

TEST_F(Live, ScopeAndMetersFollowTheSoundAndFallBackInSilence) {
    auto tone = std::make_unique<rig::Tone>();
    ASSERT_TRUE(tone->start(1000.0, 0.5f));
    win::App app;
    ASSERT_TRUE(app.start({"--preset", "canyon"}));
    ASSERT_NE(app.wait_window(), 0u);
    ASSERT_TRUE(app.wait_log("Erstes Bild nach "));
    win::Shot shot;
    EXPECT_TRUE(win::eventually(
        [&] {
            shot = app.shot();
            return trace(shot) > 800 && meter(shot) > 100 && echo_level(shot) > 20;
        },
        20000, 200))
        << "trace " << trace(shot) << ", meter " << meter(shot) << ", echo level "
        << echo_level(shot);
    tone.reset();
    EXPECT_TRUE(win::eventually(
        [&] {
            shot = app.shot();
            return trace(shot) < 50 && meter(shot) < 10 && echo_level(shot) < 5;
        },
        30000, 250))
        << "trace " << trace(shot) << ", meter " << meter(shot) << ", echo level "
        << echo_level(shot);
}

TEST_F(Live, TheBatchedScopeDrawsWhatTheRendererWould) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(1000.0, 0.5f));
    win::App app;
    ASSERT_TRUE(app.start({}, {"ORVL_SCOPE_CHECK=1"}));
    const unsigned long id = app.wait_window();
    ASSERT_NE(id, 0u);
    win::xdotool({"windowactivate", std::to_string(id)});
    // About 600 frames each; under the sanitizers on a starved machine that takes a while.
    ASSERT_TRUE(app.wait_log("Oszillogramm-Pruefung Ausschnitte: ", 120000)) << app.log();
    ASSERT_TRUE(app.wait_log("Oszillogramm-Pruefung Linien: ", 120000)) << app.log();
    const std::string log = app.log();
    const std::regex line(
        "Oszillogramm-Pruefung (Ausschnitte|Linien): ([0-9]+) Stueck, ([0-9]+) Pixel gezeichnet, "
        "([0-9]+) abweichend, "
        "groesste Abweichung ([0-9]+)");
    int seen = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        SCOPED_TRACE((*it)[0].str());
        ++seen;
        EXPECT_GT(std::stoi((*it)[2]), 0);
        EXPECT_GT(std::stoi((*it)[3]), 100) << "the check drew next to nothing";
        EXPECT_EQ((*it)[4], "0");
    }
    EXPECT_EQ(seen, 2);
    EXPECT_NE(log.find("Oszillogramm: ein Netz je Kanal (SDL_RenderGeometry)"), std::string::npos);
}

TEST_F(Live, WithoutTheMeshTheScopeStillDraws) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(1000.0, 0.5f));
    win::App app;
    ASSERT_TRUE(app.start({}, {"ORVL_NO_GEOMETRY=1"}));
    ASSERT_NE(app.wait_window(), 0u);
    EXPECT_TRUE(app.wait_log("INFO  Oszillogramm: Einzelkopien")) << app.log();
    win::Shot shot;
    EXPECT_TRUE(win::eventually(
        [&] {
            shot = app.shot();
            return trace(shot) > 800;
        },
        20000, 200))
        << trace(shot);
    EXPECT_EQ(app.log_count("Oszillogramm: "), 1);
}

}  // namespace
