// Knobs, faders, the wheel, double clicks and keys as a hand uses them, each change read back
// from the settings file after the one save it schedules.
#include <cmath>
#include <functional>

#include "fx/params.h"
#include "tests/window/hand.h"
#include "tests/window/window_fixture.h"

namespace {

constexpr int kReverb = 7, kOut = 8;

// Pixels that differ between two screenshots by more than a little, outside the product name,
// whose letters shimmer by themselves.
int differing(const win::Shot& a, const win::Shot& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.h(), b.h()); ++y)
        for (int x = 0; x < std::min(a.w(), b.w()); ++x)
            if (x >= 380 || y >= 60) n += win::distance(a.px(x, y), b.px(x, y)) > 30;
    return n;
}

class HandControls : public WindowTest {
  protected:
    // One gesture, then one save of its result, written when the delay after it has run out.
    Settings after(const std::function<bool()>& gesture) {
        const std::int64_t t0 = hand::now_ms();
        EXPECT_TRUE(gesture());
        ++writes_;
        EXPECT_TRUE(run_.saves->wait_count(writes_, 5000)) << "the change was not saved";
        EXPECT_EQ(run_.saves->count(), writes_) << "one change, more than one save";
        if (run_.saves->count() > 0) {
            EXPECT_GE(run_.saves->times().back(), t0 + 1200);
        }
        return run_.app.saved();
    }
    void start(const std::string& preset) {
        ASSERT_TRUE(run_.start({"--preset", preset})) << run_.app.log();
        // The start may save once (the followed device); the test begins after it.
        win::eventually([&] { return run_.saves->count() > 0; }, 2500, 50);
        writes_ = run_.saves->count();
    }
    // No save comes late: a second one would follow 1200 ms after a second change.
    void TearDown() override {
        if (run_.id != 0 && !HasFatalFailure()) {
            hand::observe(1500);
            EXPECT_EQ(run_.saves->count(), writes_) << "more saves than changes";
        }
        WindowTest::TearDown();
    }

    int writes_ = 0;
    hand::Program run_;
    const hand::Full f_;
};

TEST_F(HandControls, TwoHundredUnitsOfDragSpanAKnobAndItsEndsHold) {
    start("studio");  // reverb room size 0.4, width 1
    const hand::Hand h(run_.id);
    struct Case {
        int strip;
        float dy;  // downward, logical units
        float want;
    };
    const Case cases[] = {
        {kReverb, 300, 0.0f},                          // 0.4 - 1.5, held at the bottom
        {kReverb, -200, 1.0f},                         // the whole range
        {kReverb, 100, 0.5f},  {kReverb, -300, 1.0f},  // held at the top
        {kOut, -40, 1.4f},  // width 1 is half way; 40 units more are 0.2 of its 0..2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strip " << c.strip << " dy " << c.dy);
        const float x = f_.knob_x(c.strip), y = h.at(f_.knob_y[0]);
        const Settings s = after([&] { return h.drag(x, y, y + c.dy); });
        const float got = c.strip == kOut ? s.params.width : s.params.modules[c.strip].knob[0];
        EXPECT_NEAR(got, c.want, 1e-5);
    }
}

TEST_F(HandControls, APressOnTheCapGrabsItAndBesideItTheCapJumps) {
    start("studio");  // reverb mix 0.22, flanger mix 0.5
    const hand::Hand h(run_.id);
    struct Case {
        int strip;
        float offset;  // from the cap's centre, where the press lands
        float dy;      // then dragged by
    };
    const Case cases[] = {
        {kReverb, 10, -20},  // grabbed: the cap follows the pointer from where it was
        {kReverb, -10, 15},  // grabbed from above
        {4, 30, 0},          // beside: the cap jumps under the pointer
        {4, -40, 10},        // beside, then dragged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "strip " << c.strip << " offset " << c.offset);
        const float mix = run_.app.saved().params.modules[c.strip].mix;
        const float cap = f_.cap_y(mix), press = h.at(cap + c.offset), end = h.at(press + c.dy);
        const bool grab = std::abs(press - cap) <= 12;
        const float held = grab ? press - cap : 0;
        const float want = hand::hundredths((f_.fader_bottom - (end - held)) / f_.track());
        ASSERT_NE(want, mix) << "the case changes nothing";
        const Settings s = after([&] { return h.drag(f_.fader_x(c.strip), press, end, 4); });
        EXPECT_FLOAT_EQ(s.params.modules[c.strip].mix, want);
        if (grab) {
            EXPECT_NEAR(s.params.modules[c.strip].mix, hand::hundredths(mix - c.dy / f_.track()),
                        0.0101)
                << "the grabbed cap moved by more than the drag";
        }
    }
}

TEST_F(HandControls, WheelNotchesStepAndStopAtTheEnds) {
    start("studio");
    const hand::Hand h(run_.id);
    struct Case {
        const char* what;
        float x, y;
        int dir, notches;
        std::function<float(const fx::Params&)> value;
        float want;
    };
    const float cap_out = f_.cap_y(hand::level_pos(0));
    const Case cases[] = {
        {"room size up", f_.knob_x(kReverb), f_.knob_y[0], -1, 3,
         [](const fx::Params& p) { return p.modules[kReverb].knob[0]; }, 0.46f},
        {"damping down", f_.knob_x(kReverb), f_.knob_y[1], 1, 5,
         [](const fx::Params& p) { return p.modules[kReverb].knob[1]; }, 0.35f},
        {"reverb mix down", f_.fader_x(kReverb), f_.cap_y(0.22f), 1, 2,
         [](const fx::Params& p) { return p.modules[kReverb].mix; }, 0.18f},
        {"output up half a dB", f_.fader_x(kOut), cap_out, -1, 1,
         [](const fx::Params& p) { return p.output_db; }, 0.5f},
        {"output held at +6 dB", f_.fader_x(kOut), cap_out, -1, 14,
         [](const fx::Params& p) { return p.output_db; }, 6.0f},
        {"amount down", f_.fader_x(kOut, 1), f_.cap_y(1), 1, 1,
         [](const fx::Params& p) { return p.amount; }, 0.98f},
        {"width up", f_.knob_x(kOut), f_.knob_y[0], -1, 2,
         [](const fx::Params& p) { return p.width; }, 1.08f},
        {"room size held at 1", f_.knob_x(kReverb), f_.knob_y[0], -1, 30,
         [](const fx::Params& p) { return p.modules[kReverb].knob[0]; }, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Settings s = after([&] { return h.wheel(c.x, c.y, c.dir, c.notches); });
        EXPECT_NEAR(c.value(s.params), c.want, 1e-4);
    }
}

TEST_F(HandControls, DoubleClicksResetToTheStatedValues) {
    start("studio");
    const hand::Hand h(run_.id);
    // Away from the defaults first.
    after([&] { return h.wheel(f_.knob_x(kReverb), f_.knob_y[0], -1, 3); });
    after([&] { return h.wheel(f_.knob_x(kOut), f_.knob_y[0], -1, 4); });
    after([&] { return h.wheel(f_.fader_x(kOut), f_.cap_y(hand::level_pos(0)), -1, 6); });

    struct Case {
        const char* what;
        std::function<std::pair<float, float>()> where;  // asked just before the double click
        std::function<float(const Settings&)> value;
        float want;
    };
    const fx::Params* p = nullptr;
    Settings now = run_.app.saved();
    p = &now.params;
    const Case cases[] = {
        {"room size to its default",
         [&] {
             return std::pair{f_.knob_x(kReverb), f_.knob_y[0]};
         },
         [](const Settings& s) { return s.params.modules[kReverb].knob[0]; },
         fx::default_module(kReverb).knob[0]},
        {"width to 1",
         [&] {
             return std::pair{f_.knob_x(kOut), f_.knob_y[0]};
         },
         [](const Settings& s) { return s.params.width; }, 1.0f},
        {"output to 0 dB",
         [&] {
             return std::pair{f_.fader_x(kOut), f_.cap_y(hand::level_pos(p->output_db))};
         },
         [](const Settings& s) { return s.params.output_db; }, 0.0f},
        // Pitch sits at its default mix of 1: a double click sends it to half, the next back.
        {"pitch mix at its default goes to 0.5",
         [&] {
             return std::pair{f_.fader_x(0), f_.cap_y(p->modules[0].mix)};
         },
         [](const Settings& s) { return s.params.modules[0].mix; }, 0.5f},
        {"and back to its default",
         [&] {
             return std::pair{f_.fader_x(0), f_.cap_y(p->modules[0].mix)};
         },
         [](const Settings& s) { return s.params.modules[0].mix; }, 1.0f},
        // The chorus default is one half itself: from there a double click goes to 1.
        {"chorus mix at its default of 0.5 goes to 1",
         [&] {
             return std::pair{f_.fader_x(3), f_.cap_y(p->modules[3].mix)};
         },
         [](const Settings& s) { return s.params.modules[3].mix; }, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [x, y] = c.where();
        now = after([&] { return h.double_click(x, h.at(y)); });
        EXPECT_NEAR(c.value(now), c.want, 1e-5);
    }

    // A switch: the first press of the double click flips it, the double click flips it back.
    SCOPED_TRACE("reverb switch");
    ASSERT_TRUE(now.params.modules[kReverb].on);
    now = after([&] { return h.double_click(f_.switch_x(kReverb), f_.switch_y()); });
    EXPECT_TRUE(now.params.modules[kReverb].on);
}

TEST_F(HandControls, EscapeClosesTheMenuAndThePanelOtherKeysLeaveTheViewAlone) {
    start("studio");
    const hand::Hand h(run_.id);
    auto shot_away = [&] {
        h.move(600, 190);  // over the scope: nothing hovered
        win::Shot s;
        win::eventually(
            [&] {
                s = run_.app.shot();
                return s.ok();
            },
            3000);
        return s;
    };
    const win::Shot plain = shot_away();
    // Enter and backspace mean something only in the save dialog.
    ASSERT_TRUE(h.key("Return"));
    ASSERT_TRUE(h.key("BackSpace"));
    hand::observe(1800);
    EXPECT_EQ(run_.saves->count(), writes_) << "a key without a dialog scheduled a save";
    EXPECT_LT(differing(plain, shot_away()), 50);

    // The preset menu: open, then Escape.
    ASSERT_TRUE(h.click(f_.preset_x(), f_.header_y()));
    win::Shot menu;
    EXPECT_TRUE(win::eventually(
        [&] {
            menu = shot_away();
            return differing(plain, menu) > 2000;
        },
        5000, 100))
        << "the preset menu did not open";
    ASSERT_TRUE(h.key("Escape"));
    EXPECT_TRUE(win::eventually([&] { return differing(plain, shot_away()) < 50; }, 5000, 100))
        << "Escape left the preset menu open";

    // The settings panel takes the next press outside it for closing; after Escape the press
    // reaches power.
    ASSERT_TRUE(h.click(f_.W - 39, f_.header_y()));
    ASSERT_TRUE(h.key("Escape"));
    const Settings s = after([&] { return h.click(f_.power_x(), f_.header_y()); });
    EXPECT_FALSE(s.active) << "after Escape the panel still took the press";
}

// In the save dialog the three keys edit, commit and cancel.
TEST_F(HandControls, TheSaveDialogsKeysCancelEditAndCommit) {
    start("studio");
    const hand::Hand h(run_.id);
    const float save_x = f_.W - 141;
    auto away = [&] {
        h.move(600, 190);
        return run_.app.shot();
    };
    const win::Shot plain = away();
    auto dialog_shown = [&](bool shown) {
        return win::eventually([&] { return (differing(plain, away()) > 20000) == shown; }, 5000,
                               100);
    };

    ASSERT_TRUE(h.click(save_x, f_.header_y()));
    ASSERT_TRUE(dialog_shown(true)) << "the save dialog did not open";
    ASSERT_TRUE(h.key("Escape"));
    EXPECT_TRUE(dialog_shown(false)) << "Escape left the dialog open";
    // Cancelled: nothing to save. The pause also keeps the next press from being a double click.
    hand::observe(1500);
    EXPECT_EQ(run_.saves->count(), writes_) << "Escape saved something";

    ASSERT_TRUE(h.click(save_x, f_.header_y()));
    ASSERT_TRUE(dialog_shown(true));
    // The proposed name is wholly selected: Backspace removes all of it; later only one
    // character.
    ASSERT_TRUE(h.key("BackSpace"));
    ASSERT_TRUE(hand::Hand::run({"type", "--delay", "30", "Abc"}));
    ASSERT_TRUE(h.key("BackSpace"));
    const Settings s = after([&] { return h.key("Return"); });
    EXPECT_TRUE(dialog_shown(false)) << "Enter left the dialog open";
    ASSERT_EQ(s.user_presets.size(), 1u);
    EXPECT_EQ(s.user_presets[0].name, "Ab");
    EXPECT_EQ(s.preset, "u:Ab");
}

}  // namespace
