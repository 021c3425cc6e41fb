// What moves by itself on screen, seen in screenshots of the full view at 1180 x 780: the
// oscilloscope's trigger and automatic gain, the output meter's ballistics and hold, the limiter
// lamp.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "fx/params.h"
#include "tests/window/window_fixture.h"

namespace {

// The oscilloscope area of the full view at its reference size, and its middle line.
constexpr int kScopeX = 34, kScopeY = 110, kScopeW = 1038, kScopeH = 116;
constexpr double kScopeMid = kScopeY + kScopeH / 2.0;
// The stereo output meter.
constexpr int kMeterX = 1116, kMeterY = 114, kMeterW = 30, kMeterH = 100;

// A trace pixel: the channels' violet and cyan and their blends are strongly blue; the grid and
// the background are grey or dark.
bool trace_px(std::uint32_t c) {
    const int r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
    return b > 0x90 && b - std::min(r, g) > 0x28;
}

// Centre of the trace in each column of the oscilloscope, NaN where the column shows none.
std::vector<double> trace_centres(const win::Shot& s) {
    std::vector<double> out(kScopeW, std::nan(""));
    for (int i = 0; i < kScopeW; ++i) {
        double sum = 0;
        int n = 0;
        for (int y = kScopeY + 2; y < kScopeY + kScopeH - 2; ++y)
            if (trace_px(s.px(kScopeX + i, y))) {
                sum += y;
                ++n;
            }
        if (n > 0) out[i] = sum / n;
    }
    return out;
}

// Column of the first rising crossing of the middle line at or after column from (the trace
// goes up the screen), interpolated; -1 when there is none.
double rising_crossing(const std::vector<double>& c, int from) {
    for (int i = from + 1; i < static_cast<int>(c.size()); ++i) {
        if (std::isnan(c[i - 1]) || std::isnan(c[i])) continue;
        const double a = c[i - 1] - kScopeMid, b = c[i] - kScopeMid;
        if (a > 0 && b <= 0) return i - 1 + a / (a - b);
    }
    return -1;
}

// Largest distance of the trace from the middle line, in pixels.
double excursion(const win::Shot& s) {
    double most = 0;
    for (int i = 0; i < kScopeW; ++i)
        for (int y = kScopeY + 2; y < kScopeY + kScopeH - 2; ++y)
            if (trace_px(s.px(kScopeX + i, y))) most = std::max(most, std::abs(y - kScopeMid));
    return most;
}

// The meter's lit rows: brightly coloured (unlit segments are dimmed towards the panel colour).
struct MeterRows {
    int lit = 0;        // lit rows in both columns together
    int top = kMeterH;  // highest lit row, from the meter's top (kMeterH when none)
};
MeterRows meter_rows(const win::Shot& s) {
    MeterRows m;
    for (int y = 0; y < kMeterH; ++y) {
        int bright = 0;
        for (int x = 0; x < kMeterW; ++x) {
            const std::uint32_t c = s.px(kMeterX + x, kMeterY + y);
            const int hi = std::max({(c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff});
            bright += hi > 0xa0;
        }
        if (bright >= 6) {
            ++m.lit;
            m.top = std::min(m.top, y);
        }
    }
    return m;
}

// An all-black grab: seen now and then under heavy load, the window not yet repainted after an
// exposure. It shows nothing to measure, and a black lamp or meter would pass for an unlit one.
bool blank(const win::Shot& s) {
    return !s.ok() || s.count_unlike(0, 0, s.w(), s.h(), 0x000000, 8) < s.w() * s.h() / 2;
}

// A picture of the window that shows it, taken again after a black grab.
win::Shot picture(const win::App& app) {
    win::Shot s;
    win::eventually(
        [&] {
            s = app.shot();
            return !blank(s);
        },
        5000, 0);
    return s;
}

void save_shot(const win::Shot& s, const std::string& name) {
    const char* dir = getenv("ORVL_TEST_RUN_DIR");
    s.save(std::string(dir ? dir : "/tmp") + "/" + name + ".png");
}

unsigned long start(win::App& app, const std::vector<std::string>& args) {
    if (!app.start(args)) return 0;
    const unsigned long id = app.wait_window();
    if (id == 0 || !app.wait_log("Erstes Bild nach ")) return 0;
    return win::eventually(
               [&] {
                   const win::Geometry g = win::geometry(id);
                   return g.w == 1180 && g.h == 780;
               },
               8000)
               ? id
               : 0;
}

void quit(win::App& app) {
    app.signal(SIGTERM);
    EXPECT_EQ(exit_code(app.wait_exit()), 0) << app.log();
}

class Tick : public WindowTest {};

// A steady tone stands still: the first rising crossing after the trace's start lands on the
// same column in every picture. Without the trigger it would wander over a whole period
// (about 41 columns at 1 kHz).
TEST_F(Tick, TheTriggerKeepsASteadyToneStandingStill) {
    auto tone = std::make_unique<rig::Tone>();
    ASSERT_TRUE(tone->start(1000.0, 0.4f));
    ASSERT_TRUE(rig::wait_until([&] { return tone->sink_input() != rig::kNone; }, 5000));
    win::App app;
    ASSERT_NE(start(app, {"--preset", "clean"}), 0u) << app.log();
    win::Shot shot;
    ASSERT_TRUE(win::eventually(
        [&] {
            shot = app.shot();
            return shot.ok() && rising_crossing(trace_centres(shot), 20) > 0;
        },
        20000, 200))
        << app.log();
    // Twenty pictures of the window, black grabs taken again.
    std::vector<double> at;
    int blank = 0;
    bool crossing = true;
    win::eventually(
        [&] {
            shot = app.shot();
            if (!shot.ok() || shot.count_unlike(0, 0, shot.w(), shot.h(), 0x000000, 8) <
                                  shot.w() * shot.h() / 2) {
                ++blank;
                return false;
            }
            const double x = rising_crossing(trace_centres(shot), 20);
            if (x < 0) {
                save_shot(shot, "tick-trigger-" + std::to_string(at.size()));
                crossing = false;
                return true;
            }
            at.push_back(x);
            return at.size() >= 20;
        },
        60000, 0);
    ASSERT_TRUE(crossing) << "picture " << at.size() << " shows no rising crossing";
    ASSERT_EQ(at.size(), 20u) << blank << " black pictures";
    const auto [lo, hi] = std::minmax_element(at.begin(), at.end());
    EXPECT_LT(*hi - *lo, 2.0) << "the crossing moved between columns " << *lo << " and " << *hi;
    // One period after the start: the trigger put a rising crossing at the window's start.
    EXPECT_NEAR(*lo, 1038.0 / 25, 4);
    quit(app);
    tone.reset();
    expect_server_restored();
}

// A quiet tone is magnified: a tenth of the level shows at far more than a tenth of the height.
TEST_F(Tick, TheAutomaticGainMagnifiesAQuietTone) {
    double shown[2] = {0, 0};
    const float level[2] = {0.5f, 0.05f};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(level[k]);
        rig::Tone tone;
        ASSERT_TRUE(tone.start(1000.0, level[k]));
        ASSERT_TRUE(rig::wait_until([&] { return tone.sink_input() != rig::kNone; }, 5000));
        win::App app;
        ASSERT_NE(start(app, {"--preset", "clean"}), 0u) << app.log();
        // The gain settles within a few seconds; wait for three equal readings in a row.
        double last = -1;
        int same = 0;
        EXPECT_TRUE(win::eventually(
            [&] {
                const win::Shot s = picture(app);
                const double e = s.ok() ? excursion(s) : 0;
                same = e > 1 && std::abs(e - last) <= 1 ? same + 1 : 0;
                last = e;
                return same >= 3;
            },
            20000, 300));
        shown[k] = last;
        quit(app);
    }
    // Loud: 0.85 of the half height. Quiet: magnified four times, not ten times smaller.
    EXPECT_GT(shown[0], 40) << shown[0];
    EXPECT_GT(shown[1], shown[0] / 6) << shown[1] << " vs " << shown[0];
    EXPECT_LT(shown[1], shown[0] / 3) << shown[1] << " vs " << shown[0];
    expect_server_restored();
}

// The meter rises at once to the tone's level, falls slowly when it stops, and its peak mark
// holds above the falling bar before it follows.
TEST_F(Tick, TheMeterRisesAtOnceFallsSlowlyAndHoldsItsPeak) {
    win::App app;
    ASSERT_NE(start(app, {"--preset", "clean"}), 0u) << app.log();
    ASSERT_TRUE(win::eventually([&] { return meter_rows(picture(app)).lit == 0; }, 10000));
    auto tone = std::make_unique<rig::Tone>();
    ASSERT_TRUE(tone->start(1000.0, 0.5f));
    // The first picture with any lit row already shows the full bar.
    MeterRows first;
    ASSERT_TRUE(win::eventually(
        [&] {
            first = meter_rows(picture(app));
            return first.lit > 0;
        },
        15000, 20));
    MeterRows steady;
    ASSERT_TRUE(win::eventually(
        [&] {
            steady = meter_rows(picture(app));
            return steady.lit > 0;
        },
        2000));
    EXPECT_GE(first.lit, steady.lit * 9 / 10)
        << first.lit << " rows lit first, " << steady.lit << " steady";
    EXPECT_GT(steady.lit, kMeterH / 2) << "a -6 dB tone lights most of the meter";

    tone.reset();
    // Falling at 30 dB per second from about -6 dB takes two seconds to the floor; the peak mark
    // holds for 1.2 s. Pictures over that time show the bar between full and empty while the
    // mark is still at the top.
    std::vector<MeterRows> fall;
    win::eventually(
        [&] {
            fall.push_back(meter_rows(picture(app)));
            return fall.back().lit == 0;
        },
        10000, 30);
    ASSERT_FALSE(fall.empty());
    EXPECT_EQ(fall.back().lit, 0) << "the meter never fell to the floor";
    int partial = 0, held = 0;
    for (const MeterRows& m : fall) {
        const bool between = m.lit > steady.lit / 8 && m.lit < steady.lit * 7 / 8;
        partial += between;
        held += between && m.top <= steady.top + 2;
    }
    EXPECT_GE(partial, 2) << "the bar did not fall gradually";
    EXPECT_GE(held, 1) << "no picture shows the peak mark above the falling bar";
    quit(app);
    expect_server_restored();
}

// A loud tone with the output raised by 6 dB drives the limiter: its lamp lights up, and goes
// out again when the tone stops.
TEST_F(Tick, TheLimiterLampLightsWhileTheLimiterWorks) {
    constexpr std::uint32_t kLampAmber = 0xe2b93b;
    // The limiter switch of the output strip at the reference size.
    const float sw = (1180 - 36 - 24 - 64) / 9.75f, r = std::clamp(0.17f * sw, 13.0f, 19.0f);
    const float x8 = 30 + 8 * (sw + 8), w8 = 1.75f * sw, knob1_y = 300 + 50 + 3 * r + 50;
    const int lx = static_cast<int>(x8 + w8 / 2 - 0.34f * w8) + 20,
              ly = static_cast<int>(knob1_y) - 10;
    const int lw = static_cast<int>(0.68f * w8) - 24;
    auto lamp = [&](const win::Shot& s) { return s.count(lx, ly, lw, 20, kLampAmber, 40); };

    win::App app;
    Settings st;
    st.preset = "b:preset_clean";
    const auto& presets = fx::presets();
    st.params = presets[static_cast<std::size_t>(fx::find_preset("preset_clean"))].params;
    st.params.output_db = 6;
    st.params.limiter = true;
    setenv("XDG_CONFIG_HOME", app.config_dir().c_str(), 1);
    ASSERT_TRUE(settings::save(st));
    unsetenv("XDG_CONFIG_HOME");
    ASSERT_NE(start(app, {}), 0u) << app.log();
    win::Shot shot = picture(app);
    EXPECT_LT(lamp(shot), 10) << "lit before any sound";
    {
        rig::Tone tone;
        ASSERT_TRUE(tone.start(1000.0, 0.9f));
        EXPECT_TRUE(win::eventually(
            [&] {
                shot = picture(app);
                return lamp(shot) > lw * 12;
            },
            15000, 100))
            << lamp(shot);
    }
    EXPECT_TRUE(win::eventually(
        [&] {
            shot = picture(app);
            return lamp(shot) < 10;
        },
        10000, 100))
        << "still lit in silence: " << lamp(shot);
    quit(app);
    expect_server_restored();
}

// The save dialog's caret blinks: pictures over a few seconds show it on and off in turn.
TEST_F(Tick, TheCaretBlinksInTheSaveDialog) {
    constexpr std::uint32_t kAccent = 0xa27bff;
    // The dialog is 460 x 206 in the middle of the view; its name field starts 24 units in and 76
    // down. The caret stands inside the field, left of the character counter.
    constexpr int kFieldX = (1180 - 460) / 2 + 24, kFieldY = (780 - 206) / 2 + 76;
    auto caret = [](const win::Shot& s) {
        return s.count(kFieldX + 4, kFieldY + 9, 340, 18, kAccent, 40);
    };
    win::App app;
    const unsigned long id = start(app, {});
    ASSERT_NE(id, 0u) << app.log();
    // The save button: 42 wide, 10 units left of the compact button, which is 8 left of settings.
    ASSERT_TRUE(win::xdotool({"mousemove", "--sync", "--window", std::to_string(id),
                              std::to_string(1180 - 60 - 8 - 42 - 10 - 21), "35"}) &&
                win::xdotool({"click", "1"}));
    int phases = 0;
    bool on = false;
    win::Shot shot;
    EXPECT_TRUE(win::eventually(
        [&] {
            shot = picture(app);
            const int n = shot.ok() ? caret(shot) : -1;
            if (n < 0 || (n > 3 && n < 12)) return false;  // a picture mid-change proves nothing
            const bool now_on = n >= 12;
            if (phases == 0 || now_on != on) ++phases;
            on = now_on;
            return phases >= 5;
        },
        10000, 60))
        << phases << " phases seen, last " << caret(shot);
    if (phases < 5) save_shot(shot, "tick-caret");
    quit(app);
    expect_server_restored();
}

}  // namespace
