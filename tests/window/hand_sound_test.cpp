// The hand changes what is heard: power, the pitch knob, the output fader and mute, measured on
// the speakers' monitor, and the scope's channel buttons, seen in the oscilloscope's colours.
#include <signal.h>

#include <cmath>
#include <functional>
#include <memory>

#include "tests/window/hand.h"
#include "tests/window/window_fixture.h"

namespace {

// The scope's line through the column means: the channel's colour lifted by 70 per component.
constexpr std::uint32_t kLeft = 0xffd2ff, kRight = 0x7bffff;

bool hears(double hz, int timeout_ms = 15000) {
    rig::Analysis a = rig::measure_until(
        "speakers.monitor", [&](const rig::Analysis& x) { return std::abs(x.hz - hz) < 6; },
        timeout_ms);
    return std::abs(a.hz - hz) < 6;
}

double semitones_hz(double base, int n) {
    return base * std::pow(2.0, n / 12.0);
}

// Oscilloscope pixels of a colour away from the middle line (a moving trace), and on it.
int traced(const win::Shot& s, std::uint32_t rgb) {
    return s.count(40, 112, 1026, 46, rgb, 40) + s.count(40, 180, 1026, 44, rgb, 40);
}
int flat(const win::Shot& s, std::uint32_t rgb) {
    return s.count(40, 164, 1026, 9, rgb, 40);
}

class HandSound : public WindowTest {};

TEST_F(HandSound, PowerSwitchesTheEffectsOffAndOnAgain) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "helium"})) << run.app.log();
    const hand::Full f;
    const hand::Hand h(run.id);
    ASSERT_TRUE(hears(semitones_hz(440, 7))) << "helium is not a fifth up";

    const int before = run.saves->count();
    ASSERT_TRUE(h.click(f.power_x(), f.header_y()));
    EXPECT_TRUE(hears(440)) << "power off did not hand the tone back untouched";
    EXPECT_FALSE(run.saved_after(before).active);

    ASSERT_TRUE(h.click(f.power_x(), f.header_y()));
    EXPECT_TRUE(hears(semitones_hz(440, 7))) << "power on did not bring the effect back";
    EXPECT_TRUE(run.saved_after(before + 1).active);
}

// Semitones are round((v - 0.5) * 24) and 200 units of drag span the knob; helium sits at +7.
TEST_F(HandSound, DraggingThePitchKnobMovesThePitchByTheMapping) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "helium"})) << run.app.log();
    const hand::Full f;
    const hand::Hand h(run.id);
    ASSERT_TRUE(hears(semitones_hz(440, 7)));

    struct Case {
        float dy;       // downward drag in logical units
        float knob;     // the knob's value after it
        int semitones;  // what is heard
    };
    const float x = f.knob_x(0), y = h.at(f.knob_y[0]);
    for (const Case c : {Case{100, 7.0f / 24, -5}, Case{-50, 13.0f / 24, 1}}) {
        SCOPED_TRACE(c.dy);
        const int before = run.saves->count();
        ASSERT_TRUE(h.drag(x, y, y + c.dy));
        EXPECT_TRUE(hears(semitones_hz(440, c.semitones)))
            << "expected " << semitones_hz(440, c.semitones) << " Hz";
        EXPECT_NEAR(run.saved_after(before).params.modules[0].knob[0], c.knob, 1e-5);
    }
}

TEST_F(HandSound, TheOutputFaderLowersTheLevelByTheDecibelsItShows) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "clean"})) << run.app.log();
    const hand::Full f;
    const hand::Hand h(run.id);
    ASSERT_TRUE(hears(440));
    const rig::Analysis full = rig::measure("speakers.monitor", 1.0);
    ASSERT_GT(full.rms_db, -16.0);

    // The cap is grabbed where it stands (0 dB) and pulled down in two steps.
    float db = 0;
    for (const float dy : {44.0f, 37.0f}) {
        SCOPED_TRACE(dy);
        const float cap = f.cap_y(hand::level_pos(db));
        const float grab = h.at(cap), off = grab - cap;
        const float expected =
            hand::level_db((f.fader_bottom - (h.at(grab + dy) - off)) / f.track());
        const int before = run.saves->count();
        ASSERT_TRUE(h.drag(f.fader_x(8), grab, grab + dy));
        db = run.saved_after(before).params.output_db;
        ASSERT_EQ(db, expected);
        const rig::Analysis a = rig::measure_until(
            "speakers.monitor",
            [&](const rig::Analysis& x) { return std::abs(x.rms_db - full.rms_db - db) < 1.5; },
            10000);
        ASSERT_LT(std::abs(a.rms_db - full.rms_db - db), 1.5);
        const rig::Analysis settled = rig::measure("speakers.monitor", 1.0);
        EXPECT_NEAR(settled.rms_db - full.rms_db, db, 0.5)
            << "level " << settled.rms_db << " dB against " << full.rms_db << " dB at 0 dB";
    }
}

TEST_F(HandSound, MuteSilencesTheSpeakersAndUnmuteBringsTheSoundBack) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "studio"})) << run.app.log();
    const hand::Hand h(run.id);
    ASSERT_TRUE(
        rig::measure_until(
            "speakers.monitor", [](const rig::Analysis& a) { return a.rms_db > -25; }, 15000)
            .rms_db > -25);
    // The mute button stands 42 units left of the stereo channel button.
    int x0 = 0, x1 = 0;
    ASSERT_TRUE(hand::selected_channel(run.app.shot(), &x0, &x1));
    const float mute_x = static_cast<float>(x0) - 42 + 17;

    ASSERT_TRUE(h.click(mute_x, 92));
    EXPECT_TRUE(rig::wait_until([] { return rig::find_sink("speakers").muted; }, 5000));
    const rig::Analysis quiet = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& a) { return a.rms_db < -90; }, 5000);
    EXPECT_LT(quiet.rms_db, -90) << "muted, yet the speakers play";

    // Away and back, so that the second press is not taken for a double click.
    ASSERT_TRUE(h.move(600, 200));
    ASSERT_TRUE(h.click(mute_x, 92));
    EXPECT_TRUE(rig::wait_until([] { return !rig::find_sink("speakers").muted; }, 5000));
    const rig::Analysis back = rig::measure_until(
        "speakers.monitor", [](const rig::Analysis& a) { return a.rms_db > -25; }, 5000);
    EXPECT_GT(back.rms_db, -25) << "unmuted, yet silent";
}

// A tone on the left channel only, so that each button shows a different picture.
TEST_F(HandSound, TheChannelButtonsChooseWhatTheScopeShows) {
    const std::string raw =
        std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
        "/left-only-" + std::to_string(getpid()) + ".raw";
    ASSERT_EQ(rig::run({"sox", "-n",    "-r", "48000", "-c",  "2",     "-b", "32",
                        "-e",  "float", "-t", "raw",   raw,   "synth", "40", "sine",
                        "440", "remix", "1",  "0",     "vol", "0.4"})
                  .status,
              0);
    rig::Proc player;
    ASSERT_TRUE(player.start({hand::on_path("pacat"), "--format=float32le", "--rate=48000",
                              "--channels=2", "--client-name=left tone", raw}));
    hand::Program run;
    ASSERT_TRUE(run.start({"--preset", "clean"})) << run.app.log();
    const hand::Hand h(run.id);

    struct View {
        int left_trace, right_trace, right_flat, left_all, right_all;
    };
    auto view = [](const win::Shot& s) {
        return View{traced(s, kLeft), traced(s, kRight), flat(s, kRight),
                    traced(s, kLeft) + flat(s, kLeft), traced(s, kRight) + flat(s, kRight)};
    };
    auto shows = [&](const std::function<bool(const View&)>& want, View* got) {
        return win::eventually(
            [&] {
                *got = view(run.app.shot());
                return want(*got);
            },
            15000, 200);
    };
    View v{};
    // Stereo: the left trace moves, the right one lies flat on the middle line.
    EXPECT_TRUE(shows(
        [](const View& x) {
            return x.left_trace > 600 && x.right_trace < 40 && x.right_flat > 300;
        },
        &v))
        << "stereo: left " << v.left_trace << ", right " << v.right_trace << " / " << v.right_flat;

    int x0 = 0, x1 = 0;
    ASSERT_TRUE(hand::selected_channel(run.app.shot(), &x0, &x1));
    int before = run.saves->count();
    ASSERT_TRUE(h.click(static_cast<float>(x1) + 12, 92));  // left, beside stereo
    EXPECT_TRUE(shows([](const View& x) { return x.left_trace > 600 && x.right_all < 20; }, &v))
        << "left: left " << v.left_trace << ", right " << v.right_all;
    EXPECT_EQ(run.saved_after(before).channel, 1);

    before = run.saves->count();
    ASSERT_TRUE(h.click(1072 - 8, 92));  // right, the group's right end
    EXPECT_TRUE(shows(
        [](const View& x) { return x.left_all < 20 && x.right_trace < 40 && x.right_flat > 300; },
        &v))
        << "right: left " << v.left_all << ", right " << v.right_trace << " / " << v.right_flat;
    EXPECT_EQ(run.saved_after(before).channel, 2);

    before = run.saves->count();
    ASSERT_TRUE(h.click(static_cast<float>(x0) + 10, 92));  // stereo again
    EXPECT_TRUE(shows([](const View& x) { return x.left_trace > 600 && x.right_flat > 300; }, &v))
        << "stereo again: left " << v.left_trace << ", right " << v.right_flat;
    EXPECT_EQ(run.saved_after(before).channel, 0);
    player.signal(SIGTERM);
    player.wait(5000);
    unlink(raw.c_str());
}

}  // namespace
