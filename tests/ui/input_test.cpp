// Hit codes at the layout's rectangles, and what presses, drags, wheel notches, double clicks and
// keys do to the settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/params.h"
#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "ui/internal/input.h"
#include "ui/internal/layout.h"
#include "ui/internal/presets.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace {

float cx(const gfx::Rect& r) {
    return r.x + r.w / 2;
}
float cy(const gfx::Rect& r) {
    return r.y + r.h / 2;
}

// SetUp rebuilds the state the ui functions share: ui::S points at the fixture's own settings, the
// rectangles sit in ui::L, and popup, dialogs, drag, hover and glide are separate globals. A value
// left over from an earlier test would change what hit() returns or what a press does, so a new ui
// global that input reads belongs in this reset too.
class Input : public ::testing::Test {
  protected:
    void SetUp() override {
        // Language and gfx come before full(), because the layout measures translated words to
        // size its buttons. ASSERT_TRUE ends SetUp here when gfx cannot start, so full() never
        // runs without text measuring.
        i18n::set_language("en");
        ASSERT_TRUE(gfx::init());
        s_ = Settings{};
        s_.active = true;
        // From here on the ui code writes straight into s_, which is why the tests can read
        // results from s_ without fetching them. The pointer must not outlive the fixture, so
        // TearDown clears it.
        ui::S = &s_;
        ui::L = ui::Layout{};
        ui::g_popup = ui::Popup{};
        ui::g_save = ui::SaveDialog{};
        ui::g_crash = ui::CrashNote{};
        ui::g_note_click = {};
        ui::g_settings_open = false;
        ui::g_drag = 0;
        ui::g_hover = 0;
        ui::g_glide = ui::Glide{};
        ui::g_status = audio::Status{};
        full();
    }
    void TearDown() override {
        ui::S = nullptr;
        gfx::shutdown();
    }

    // Sets both view flags before the layout call, since layout_full reads the collapsed flag from
    // the settings. Tests for another view change the flag and then lay out again themselves.
    void full() {
        s_.compact = false;
        s_.collapsed = false;
        ui::layout_full(1180, 780);
    }
    // Returns a reference into ui::L, so a strip fetched before a new layout call shows the new
    // rectangles afterwards. Indexes 0 to 7 are the modules and 8 is the output strip.
    const ui::StripRects& strip(int i) { return ui::L.strip[i]; }
    // A knob is stored as three floats: centre x, centre y and radius.
    float knob_x(int i, int k) { return strip(i).knob[k][0]; }
    float knob_y(int i, int k) { return strip(i).knob[k][1]; }
    // The fader cap's centre for a position.
    float cap_y(float p) { return ui::L.fader_bottom - (ui::L.fader_bottom - ui::L.fader_top) * p; }

    Settings s_;
};

// One probe point and the code hit() must return there. The coordinates are copied when the list
// is built, so a layout change after that leaves them pointing at the old places.
struct Spot {
    const char* what;
    float x, y;
    int code;
};

// Uses EXPECT rather than ASSERT, so one wrong spot does not hide the others. hit() is evaluated
// against the ui state at the time of the call; set overlays and flags first.
void expect_codes(const std::vector<Spot>& spots) {
    for (const Spot& s : spots)
        EXPECT_EQ(ui::hit(s.x, s.y), s.code) << s.what << " at " << s.x << "," << s.y;
}

TEST_F(Input, FullViewCodesAtTheirRectangles) {
    const ui::Layout& L = ui::L;
    std::vector<Spot> spots = {
        {"power", cx(L.power), cy(L.power), 1},
        {"preset", cx(L.preset), cy(L.preset), 2},
        {"save", cx(L.save), cy(L.save), 25},
        {"compact", cx(L.compact), cy(L.compact), 3},
        {"settings", cx(L.settings), cy(L.settings), 4},
        {"collapse", cx(L.collapse), cy(L.collapse), 30},
        {"mute", cx(L.mute), cy(L.mute), 31},
        {"stereo", cx(L.channel[0]), cy(L.channel[0]), 7},
        {"left", cx(L.channel[1]), cy(L.channel[1]), 8},
        {"right", cx(L.channel[2]), cy(L.channel[2]), 9},
        {"device", cx(L.device), cy(L.device), 6},
        {"all off", cx(L.all_off), cy(L.all_off), 5},
        // Left and top edges are inside, right and bottom edges outside.
        {"power's top left corner", L.power.x, L.power.y, 1},
        {"just right of power", L.power.x + L.power.w, cy(L.power), 0},
        {"just below power", cx(L.power), L.power.y + L.power.h, 0},
        {"scope", cx(L.scope), cy(L.scope), 0},
        {"status text", cx(L.status), cy(L.status), 0},
    };
    // Each module owns five consecutive codes starting at 100 + 5 * i: the base for its switch, +1
    // and +2 for the knobs, +3 for the fader. Module 2, for example, has its switch at 110, its
    // knobs at 111 and 112 and its fader at 113.
    for (int i = 0; i < 8; ++i) {
        const ui::StripRects& s = strip(i);
        const float r = s.knob[0][2];
        const int base = 100 + 5 * i;
        // The whole header band acts as the switch, not just the small box, and it ends 4 units
        // below that box. At the reference size the box spans y 311 to 331, so 334.5 still hits
        // and 335 does not.
        const float band_end = s.switch_box.y + s.switch_box.h + 4;
        spots.push_back({"module switch", cx(s.switch_box), cy(s.switch_box), base});
        spots.push_back(
            {"header band, right side", s.body.x + s.body.w - 2, band_end - 0.5f, base});
        spots.push_back({"below the header band", cx(s.body), band_end, 0});
        spots.push_back({"knob 1", knob_x(i, 0), knob_y(i, 0), base + 1});
        // Knobs accept the pointer up to 8 units beyond their drawn radius. The probes at 7.9 and
        // 8.5 sit on either side of that limit, and knob 2 is tried from above so that the margin
        // is not tested in one direction only.
        spots.push_back({"knob 1 grown by 8", knob_x(i, 0) + r + 7.9f, knob_y(i, 0), base + 1});
        spots.push_back({"just outside knob 1", knob_x(i, 0), knob_y(i, 0) + r + 8.5f, 0});
        spots.push_back({"knob 2", knob_x(i, 1), knob_y(i, 1) - r - 7.9f, base + 2});
        spots.push_back({"fader", s.fader_x, cy(s.fader), base + 3});
        // The fader's rectangle starts 14 units above the track's top, leaving room to grab the
        // cap at full position. Its top edge counts as inside; half a unit higher is a miss.
        spots.push_back({"fader's top", s.fader_x, s.fader.y, base + 3});
        spots.push_back({"above the fader", s.fader_x, s.fader.y - 0.5f, 0});
    }
    // The output strip continues the same numbering from 140. It has a single knob, so 142 does
    // not appear here, and its second fader takes 144, a code the module strips have no control
    // for.
    const ui::StripRects& o = strip(8);
    spots.push_back({"width knob", knob_x(8, 0), knob_y(8, 0), 141});
    spots.push_back({"limiter", cx(L.limiter), cy(L.limiter), 140});
    spots.push_back({"level fader", o.fader_x, cy(o.fader), 143});
    spots.push_back({"amount fader", o.fader2_x, cy(o.fader2), 144});
    // A module's header would switch it on or off, but the output strip has nothing to switch, so
    // its header must stay dead. The limiter owns 140 through its own rectangle instead.
    spots.push_back({"output header band", cx(o.switch_box), cy(o.switch_box), 0});
    expect_codes(spots);
}

TEST_F(Input, CollapsedViewKeepsOnlyTheTopControls) {
    // The flag has to be set before the layout call, and hit() depends on it as well: the device
    // and all-off buttons answer 0 while the top controls keep the codes they have in the full
    // view.
    s_.collapsed = true;
    ui::layout_full(1180, 330);
    const ui::Layout& L = ui::L;
    expect_codes({
        {"power", cx(L.power), cy(L.power), 1},
        {"preset", cx(L.preset), cy(L.preset), 2},
        {"collapse", cx(L.collapse), cy(L.collapse), 30},
        {"right", cx(L.channel[2]), cy(L.channel[2]), 9},
        {"device", cx(L.device), cy(L.device), 0},
        {"all off", cx(L.all_off), cy(L.all_off), 0},
    });
}

// In the compact view 12 is the answer for whatever is not a button, including the scope. The gap
// probe lies at x 378, the excluded right edge of the full button, and the close button only
// begins at 382.
TEST_F(Input, CompactViewCodes) {
    s_.compact = true;
    ui::layout_compact(420, 132);
    const ui::Layout& L = ui::L;
    expect_codes({
        {"close", cx(L.c_close), cy(L.c_close), 32},
        {"full", cx(L.c_full), cy(L.c_full), 10},
        {"mute", cx(L.c_mute), cy(L.c_mute), 31},
        {"power", cx(L.c_power), cy(L.c_power), 11},
        {"between full and close", L.c_full.x + L.c_full.w, cy(L.c_full), 12},
        {"scope", cx(L.c_scope), cy(L.c_scope), 12},
        // The full view's rectangles keep their last values but are not reachable.
        {"full view's power", cx(L.power), cy(L.power), 12},
    });
    // A framed compact window has no close button of its own.
    ui::L.c_close.w = 0;
    EXPECT_EQ(ui::hit(cx(L.c_close), cy(L.c_close)), 12);
    // The crash note does not take the compact view's clicks.
    ui::g_crash.open = true;
    EXPECT_EQ(ui::hit(cx(L.c_full), cy(L.c_full)), 10);
}

// With effects off, only controls that shape the sound go dead; power and device must still work,
// or the user could not switch back on. The codes are checked first, then real presses and a wheel
// notch, to show that the handlers obey the same rule.
TEST_F(Input, EffectsOffIgnoresStripsPresetsSavingAndAllOff) {
    s_.active = false;
    const ui::Layout& L = ui::L;
    expect_codes({
        {"power", cx(L.power), cy(L.power), 1},
        {"preset", cx(L.preset), cy(L.preset), 0},
        {"save", cx(L.save), cy(L.save), 0},
        {"all off", cx(L.all_off), cy(L.all_off), 0},
        {"module switch", cx(strip(2).switch_box), cy(strip(2).switch_box), 0},
        {"knob", knob_x(2, 0), knob_y(2, 0), 0},
        {"limiter", cx(L.limiter), cy(L.limiter), 0},
        {"device", cx(L.device), cy(L.device), 6},
    });
    // A copy taken before the presses, so any write through ui::S shows up as a difference. The on
    // flag of module 2 is compared separately because the first press lands on its switch.
    const fx::Params before = s_.params;
    ui::on_mouse_down(cx(strip(2).switch_box), cy(strip(2).switch_box));
    ui::on_mouse_down(strip(2).fader_x, cap_y(0.9f));
    ui::on_mouse_up();
    ui::on_mouse_down(cx(L.all_off), cy(L.all_off));
    ui::on_wheel(knob_x(2, 0), knob_y(2, 0), -1);
    EXPECT_TRUE(fx::same(s_.params, before));
    EXPECT_EQ(s_.params.modules[2].on, before.modules[2].on);
    EXPECT_FALSE(s_.off_saved);
    EXPECT_FALSE(ui::g_popup.open);
    EXPECT_EQ(ui::g_drag, 0);

    // Power remains live, and turning it on is a settings change, so a save must be scheduled: a
    // nonzero g_save_at stands for a pending save.
    ui::on_mouse_down(cx(L.power), cy(L.power));
    EXPECT_TRUE(s_.active);
    EXPECT_NE(ui::g_save_at, 0u);
}

// Overlays are opened from the lowest priority to the highest and left open, so each new one has
// to win over those before it. The resulting order is popup, crash note, save dialog, status note,
// then the view itself.
TEST_F(Input, OverlaysTakeThePointerFirst) {
    const ui::Layout& L = ui::L;
    ui::g_note_click = {400, 740, 100, 20};
    EXPECT_EQ(ui::hit(410, 745), 37);

    ui::g_save.open = true;
    ui::g_save.box = {360, 290, 460, 206};
    ui::g_save.field = {384, 366, 412, 36};
    ui::g_save.save_button = {700, 440, 96, 36};
    ui::g_save.cancel_button = {600, 440, 90, 36};
    // While the save dialog is open, points outside its box answer 0, even over the status note
    // that gave 37 a moment ago. Within the box, the buttons and the field are matched before the
    // general 29.
    expect_codes({
        {"save", 710, 450, 27},
        {"cancel", 610, 450, 28},
        {"field", 390, 370, 26},
        {"box", 370, 300, 29},
        {"status note", 410, 745, 0},
        {"power behind the dialog", cx(L.power), cy(L.power), 0},
    });

    ui::g_crash.open = true;
    ui::g_crash.send_button = {500, 500, 100, 30};
    ui::g_crash.discard_button = {620, 500, 100, 30};
    expect_codes({{"send", 510, 510, 33}, {"discard", 630, 510, 34}, {"rest", 10, 10, 35}});

    // The same point gave 35 for the crash note just above; the popup now claims it with 24.
    ui::g_popup.open = true;
    EXPECT_EQ(ui::hit(10, 10), 24);
}

// Inside the panel's empty area the code is 23, outside it is 0, and the press handler must tell
// these apart: 23 keeps the panel open, 0 closes it. The closing press must not also reach the
// control underneath, or dismissing the panel over the power button would switch the effects off.
TEST_F(Input, SettingsPanelHidesTheViewAndClosesOnlyFromOutside) {
    ui::g_settings_open = true;
    ui::L.set_panel = {300, 100, 580, 560};
    EXPECT_EQ(ui::hit(cx(ui::L.power), cy(ui::L.power)), 0);
    EXPECT_EQ(ui::hit(cx(ui::L.device), cy(ui::L.device)), 0);
    EXPECT_EQ(ui::hit(310, 110), 23);

    ui::on_mouse_down(310, 110);
    EXPECT_TRUE(ui::g_settings_open);
    ui::on_mouse_down(cx(ui::L.power), cy(ui::L.power));
    EXPECT_FALSE(ui::g_settings_open);
    EXPECT_TRUE(s_.active) << "the press only closed the panel";
}

// The cursor follows the hit code and the state together. Controls give 1, dead areas 0, the
// background of the compact view 2, and a knob drag 3. The settings panel's empty area has a
// nonzero hit code, 23, but still has to give 0.
TEST_F(Input, Cursors) {
    const ui::Layout& L = ui::L;
    EXPECT_EQ(ui::cursor_at(cx(L.power), cy(L.power)), 1);
    EXPECT_EQ(ui::cursor_at(cx(L.scope), cy(L.scope)), 0);
    ui::g_settings_open = true;
    ui::L.set_panel = {300, 100, 580, 560};
    EXPECT_EQ(ui::cursor_at(310, 110), 0);
    ui::g_settings_open = false;

    ui::on_mouse_down(knob_x(0, 0), knob_y(0, 0));
    // The pointer is over the scope here, which normally gives 0. The running drag decides
    // instead, so the cursor does not flicker while the pointer leaves the knob.
    EXPECT_EQ(ui::cursor_at(cx(L.scope), cy(L.scope)), 3);
    ui::on_mouse_up();

    ui::g_popup.open = true;
    ui::g_popup.box = {100, 100, 200, 300};
    EXPECT_EQ(ui::cursor_at(150, 150), 1);
    // Outside the popup's box the result is 0 although the power button lies below, because a
    // press there would not reach it.
    EXPECT_EQ(ui::cursor_at(cx(L.power), cy(L.power)), 0);
    ui::g_popup = ui::Popup{};

    s_.compact = true;
    ui::layout_compact(420, 132);
    EXPECT_EQ(ui::cursor_at(cx(L.c_scope), cy(L.c_scope)), 2);
    EXPECT_EQ(ui::cursor_at(cx(L.c_full), cy(L.c_full)), 1);
}

TEST_F(Input, KnobDragMapsTwoHundredUnitsToTheWholeRange) {
    struct Case {
        int strip, knob;
        float start, up, expected;
    };
    const Case cases[] = {
        {3, 0, 0.2f, 100, 0.7f},  {3, 0, 0.2f, 300, 1.0f}, {5, 1, 0.6f, -100, 0.1f},
        {5, 1, 0.6f, -500, 0.0f}, {8, 0, 0.4f, 100, 1.4f},  // width shown as width / 2
        {8, 0, 1.0f, 400, 2.0f},
    };
    for (const Case& c : cases) {
        float& v = c.strip == 8 ? s_.params.width : s_.params.modules[c.strip].knob[c.knob];
        v = c.start;
        const float x = knob_x(c.strip, c.knob), y = knob_y(c.strip, c.knob);
        ui::on_mouse_down(x, y);
        ASSERT_EQ(ui::g_drag, 100 + 5 * c.strip + 1 + c.knob);
        // The move comes in two steps so that distance counted twice would show: 50 and then 100
        // units up must add 0.5 in total, not 0.75. The 50 units sideways must have no effect.
        ui::on_mouse_move(x + 50, y - c.up / 2);
        ui::on_mouse_move(x + 50, y - c.up);
        EXPECT_NEAR(v, c.expected, 1e-5)
            << "strip " << c.strip << " knob " << c.knob << " up " << c.up;
        ui::on_mouse_up();
        EXPECT_EQ(ui::g_drag, 0);
    }
    EXPECT_NE(ui::g_save_at, 0u);
}

// A press far from the cap moves it there at once, while a press close to it keeps the value and
// remembers the offset. Without that offset the value would jump by a few hundredths each time the
// cap is grabbed off centre.
TEST_F(Input, FaderPressJumpsOnTheTrackAndGrabsTheCap) {
    const float track = ui::L.fader_bottom - ui::L.fader_top;
    const float x = strip(1).fader_x;
    float& mix = s_.params.modules[1].mix;

    // 30 units below the cap: the cap jumps to the pointer.
    mix = 0.5f;
    ui::on_mouse_down(x, cap_y(0.5f) + 30);
    // The track is about 132.4 units long, so 30 units are about 0.227. The result, 0.273, is
    // rounded to whole hundredths and gives 0.27.
    EXPECT_NEAR(mix, std::round((0.5f - 30 / track) * 100) / 100, 1e-6);
    ui::on_mouse_up();

    // 10 units below: grabbed where it is, then follows the pointer.
    mix = 0.5f;
    ui::on_mouse_down(x, cap_y(0.5f) + 10);
    EXPECT_FLOAT_EQ(mix, 0.5f);
    // The 10 units between pointer and cap centre stay in the target position, so only the quarter
    // track of travel counts: 0.5 + 0.25.
    ui::on_mouse_move(x, cap_y(0.5f) + 10 - 0.25f * track);
    EXPECT_NEAR(mix, 0.75f, 1e-6);
    ui::on_mouse_move(x, ui::L.fader_top - 200);
    EXPECT_FLOAT_EQ(mix, 1.0f);
    ui::on_mouse_up();

    // The output level fader in half-decibel steps.
    s_.params.output_db = 0;
    const float ox = strip(8).fader_x;
    // The level covers 36 dB from -30 to +6, which puts 0 dB at 30/36 of the track. The press is 5
    // units off centre and must not change the value; moving up by 3.1 dB's worth of track then
    // snaps to 3.0.
    ui::on_mouse_down(ox, cap_y(30.0f / 36) + 5);
    EXPECT_FLOAT_EQ(s_.params.output_db, 0.0f);
    ui::on_mouse_move(ox, cap_y(30.0f / 36) + 5 - track / 36 * 3.1f);
    EXPECT_FLOAT_EQ(s_.params.output_db, 3.0f);
    ui::on_mouse_move(ox, ui::L.fader_bottom + 300);
    EXPECT_FLOAT_EQ(s_.params.output_db, -30.0f);
    ui::on_mouse_up();
}

// Calls fader_set directly, without a pointer. Mix and amount round to hundredths with halves
// going up, 0.125 to 0.13, and positions outside 0 to 1 are clamped. The level rounds to half
// decibels: 0.9 * 36 - 30 = 2.4 becomes 2.5.
TEST_F(Input, FaderPositionsQuantise) {
    struct Case {
        int strip, which;
        float p, expected;
    };
    const Case cases[] = {
        {0, 0, 0.456f, 0.46f}, {0, 0, 0.125f, 0.13f},    {0, 0, -0.3f, 0.0f},
        {7, 0, 1.7f, 1.0f},    {8, 1, 0.333f, 0.33f},    {8, 0, 30.0f / 36, 0.0f},
        {8, 0, 0.9f, 2.5f},    {8, 0, 33.0f / 36, 3.0f}, {8, 0, 2.0f, 6.0f},
        {8, 0, -1.0f, -30.0f}, {8, 0, NAN, -30.0f},  // left as it was
    };
    for (const Case& c : cases) {
        // Put back before each case so that the NaN row has a known value to keep; otherwise it
        // would compare against whatever the preceding row had set.
        s_.params.output_db = -30;
        ui::fader_set(c.strip, c.which, c.p);
        const fx::Params& p = s_.params;
        const float got = c.strip < 8    ? p.modules[c.strip].mix
                          : c.which == 1 ? p.amount
                                         : p.output_db;
        EXPECT_NEAR(got, c.expected, 1e-6)
            << "strip " << c.strip << " which " << c.which << " p " << c.p;
    }
    s_.params.output_db = 6;
    EXPECT_FLOAT_EQ(ui::fader_get(8, 0), 1.0f);
    s_.params.output_db = -30;
    EXPECT_FLOAT_EQ(ui::fader_get(8, 0), 0.0f);
}

TEST_F(Input, WheelStepsAndLimits) {
    const float lx = strip(8).fader_x, ly = cy(strip(8).fader);
    s_.params.output_db = 0;
    ui::on_wheel(lx, ly, -1);
    EXPECT_FLOAT_EQ(s_.params.output_db, 0.5f);
    ui::on_wheel(lx, ly, +1);
    ui::on_wheel(lx, ly, +1);
    EXPECT_FLOAT_EQ(s_.params.output_db, -0.5f);
    // Forty notches would add 20 dB to -0.5, so the value must stop at 6. The hundred notches back
    // down likewise run past the bottom of the range and stop at -30.
    for (int i = 0; i < 40; ++i) ui::on_wheel(lx, ly, -1);
    EXPECT_FLOAT_EQ(s_.params.output_db, 6.0f);
    for (int i = 0; i < 100; ++i) ui::on_wheel(lx, ly, +1);
    EXPECT_FLOAT_EQ(s_.params.output_db, -30.0f);

    s_.params.modules[4].knob[1] = 0.99f;
    // From 0.99 a full step would pass 1, so it stops there. The next notch down starts at the
    // clamped 1.0 and gives 0.98, not 0.99.
    ui::on_wheel(knob_x(4, 1), knob_y(4, 1), -1);
    EXPECT_FLOAT_EQ(s_.params.modules[4].knob[1], 1.0f);
    ui::on_wheel(knob_x(4, 1), knob_y(4, 1), +1);
    EXPECT_NEAR(s_.params.modules[4].knob[1], 0.98f, 1e-6);

    s_.params.width = 1;
    ui::on_wheel(knob_x(8, 0), knob_y(8, 0), -1);
    EXPECT_NEAR(s_.params.width, 1.04f, 1e-6);

    s_.params.modules[6].mix = 0.35f;
    ui::on_wheel(strip(6).fader_x, cy(strip(6).fader), -1);
    EXPECT_NEAR(s_.params.modules[6].mix, 0.37f, 1e-6);

    // Headers do not turn.
    const bool on = s_.params.modules[6].on;
    ui::on_wheel(cx(strip(6).switch_box), cy(strip(6).switch_box), -1);
    EXPECT_EQ(s_.params.modules[6].on, on);
}

// At the default, a double click goes to 0.5, or to 1 when the default is itself 0.5; from any
// other listed value it returns to the default first. Module 6 at 0.8 therefore goes to 0.35 and
// only then to 0.5.
TEST_F(Input, DoubleClickFaderToggleBetweenDefaultAndHalfOrFull) {
    struct Case {
        int module;
        float start, first, second;
    };
    const Case cases[] = {
        {0, 1.0f, 0.5f, 1.0f},  // default 1
        {3, 0.5f, 1.0f, 0.5f},  // default 0.5 goes to 1
        {6, 0.35f, 0.5f, 0.35f},
        {6, 0.8f, 0.35f, 0.5f},  // away from the default: back to it first
    };
    for (const Case& c : cases) {
        // The expected values hold only for these defaults. If a module's default mix changes,
        // this stops the test here, before the toggle checks fail with a misleading message.
        ASSERT_FLOAT_EQ(fx::default_module(c.module).mix, c.module == 0   ? 1.0f
                                                          : c.module == 3 ? 0.5f
                                                                          : 0.35f);
        s_.params.modules[c.module].mix = c.start;
        const float x = strip(c.module).fader_x, y = cy(strip(c.module).fader);
        ui::on_double_click(x, y);
        EXPECT_NEAR(s_.params.modules[c.module].mix, c.first, 1e-6) << "module " << c.module;
        ui::on_double_click(x, y);
        EXPECT_NEAR(s_.params.modules[c.module].mix, c.second, 1e-6) << "module " << c.module;
    }

    // The output level always returns to 0 dB; the amount toggles like a module fader.
    s_.params.output_db = 0;
    ui::on_double_click(strip(8).fader_x, cy(strip(8).fader));
    EXPECT_FLOAT_EQ(s_.params.output_db, 0.0f);
    s_.params.output_db = -12;
    ui::on_double_click(strip(8).fader_x, cy(strip(8).fader));
    EXPECT_FLOAT_EQ(s_.params.output_db, 0.0f);
    s_.params.amount = 1;
    ui::on_double_click(strip(8).fader2_x, cy(strip(8).fader2));
    EXPECT_FLOAT_EQ(s_.params.amount, 0.5f);

    // Knobs go to their defaults; the width to 1; a drag in progress ends.
    s_.params.modules[2].knob[1] = 0.1f;
    // The first click of a double click has already started a drag. The double click has to end
    // it, or the next pointer movement would pull the knob away from its restored default.
    ui::on_mouse_down(knob_x(2, 1), knob_y(2, 1));
    ui::on_double_click(knob_x(2, 1), knob_y(2, 1));
    EXPECT_FLOAT_EQ(s_.params.modules[2].knob[1], fx::default_module(2).knob[1]);
    EXPECT_EQ(ui::g_drag, 0);
    s_.params.width = 0.3f;
    ui::on_double_click(knob_x(8, 0), knob_y(8, 0));
    EXPECT_FLOAT_EQ(s_.params.width, 1.0f);

    // Nothing while a popup is open.
    ui::g_popup.open = true;
    s_.params.width = 0.3f;
    ui::on_double_click(knob_x(8, 0), knob_y(8, 0));
    EXPECT_FLOAT_EQ(s_.params.width, 0.3f);
}

// A running glide keeps its own target, so a manual change has to stop it first; otherwise the
// glide could carry the settings on towards the old target.
TEST_F(Input, StripSwitchesFlipAndStopAGlide) {
    const bool on = s_.params.modules[5].on;
    const bool limiter = s_.params.limiter;
    fx::Params target = s_.params;
    target.modules[0].mix = 0;
    ui::glide_to(target);
    ASSERT_TRUE(ui::g_glide.running);
    ui::on_mouse_down(cx(strip(5).switch_box), cy(strip(5).switch_box));
    EXPECT_FALSE(ui::g_glide.running);
    EXPECT_EQ(s_.params.modules[5].on, !on);
    ui::on_mouse_down(cx(ui::L.limiter), cy(ui::L.limiter));
    EXPECT_EQ(s_.params.limiter, !limiter);
    // The second press of a double click flips once more.
    ui::on_double_click(cx(ui::L.limiter), cy(ui::L.limiter));
    EXPECT_EQ(s_.params.limiter, limiter);
}

TEST_F(Input, HeaderButtons) {
    const ui::Layout& L = ui::L;
    // The settings hold the button's index, 0 for stereo to 2 for right, not its hit code of 7 to
    // 9.
    ui::on_mouse_down(cx(L.channel[2]), cy(L.channel[2]));
    EXPECT_EQ(s_.channel, 2);
    ui::on_mouse_down(cx(L.channel[0]), cy(L.channel[0]));
    EXPECT_EQ(s_.channel, 0);

    ui::on_mouse_down(cx(L.mute), cy(L.mute));
    // Both places are checked: the press has to reach the audio side and also update the copy the
    // ui keeps in g_status.
    EXPECT_TRUE(ui::g_status.muted);
    EXPECT_TRUE(audio::status().muted);
    ui::on_mouse_down(cx(L.mute), cy(L.mute));
    EXPECT_FALSE(ui::g_status.muted);

    ui::on_mouse_down(cx(L.settings), cy(L.settings));
    EXPECT_TRUE(ui::g_settings_open);
}

// All off stores the present parameters and preset name, then glides to a target with each module
// off at mix 0. A second press while off_saved is set restores what was stored. Values travel by
// glide, so most checks read g_glide.to instead of s_.params.
TEST_F(Input, AllOffSilencesTheModulesAndRestoreBringsThemBack) {
    s_.preset = "b:preset_studio";
    s_.params.modules[1].on = true;
    s_.params.modules[1].mix = 0.8f;
    s_.params.modules[1].knob[0] = 0.9f;
    s_.params.output_db = -3;
    const fx::Params before = s_.params;

    ui::on_mouse_down(cx(ui::L.all_off), cy(ui::L.all_off));
    EXPECT_TRUE(s_.off_saved);
    EXPECT_EQ(s_.preset, "b:preset_clean");
    EXPECT_EQ(s_.off_preset, "b:preset_studio");
    EXPECT_TRUE(fx::same(s_.off_params, before));
    ASSERT_TRUE(ui::g_glide.running);
    EXPECT_FALSE(s_.params.modules[1].on) << "switches change at once";
    for (const fx::Module& m : ui::g_glide.to.modules) {
        EXPECT_FALSE(m.on);
        EXPECT_EQ(m.mix, 0.0f);
    }
    // Only switches and mixes go to zero in the target. Knobs and the output level keep their
    // values, so the silenced modules do not lose their settings.
    EXPECT_FLOAT_EQ(ui::g_glide.to.modules[1].knob[0], 0.9f);
    EXPECT_FLOAT_EQ(ui::g_glide.to.output_db, -3.0f);

    // Pressed again while the first glide still runs.
    ui::on_mouse_down(cx(ui::L.all_off), cy(ui::L.all_off));
    EXPECT_FALSE(s_.off_saved);
    EXPECT_EQ(s_.preset, "b:preset_studio");
    EXPECT_TRUE(fx::same(ui::g_glide.to, before));
    EXPECT_TRUE(s_.params.modules[1].on);

    // During a glide towards a preset, the preset's values are the ones kept.
    fx::Params aim = before;
    aim.modules[4].on = true;
    aim.modules[4].mix = 0.9f;
    // The glide has only just begun, so s_.params does not yet hold the values of aim. Storing
    // those would bring back a halfway state on restore; the glide's target has to be stored
    // instead.
    ui::glide_to(aim);
    ui::on_mouse_down(cx(ui::L.all_off), cy(ui::L.all_off));
    EXPECT_TRUE(fx::same(s_.off_params, aim));
    EXPECT_TRUE(s_.off_params.modules[4].on);
}

// One escape closes one layer, the popup before the panel beneath it. Enter in between shows that
// the panel does not simply close on the next key.
TEST_F(Input, EscapeClosesThePopupBeforeThePanel) {
    ui::g_settings_open = true;
    ui::g_popup.open = true;
    ui::on_key(ui::Key::Escape);
    EXPECT_FALSE(ui::g_popup.open);
    EXPECT_TRUE(ui::g_settings_open);
    ui::on_key(ui::Key::Enter);
    EXPECT_TRUE(ui::g_settings_open) << "only escape acts outside the save dialog";
    ui::on_key(ui::Key::Escape);
    EXPECT_FALSE(ui::g_settings_open);
}

// The name is UTF-8, so one backspace may have to drop several bytes: three for the euro sign,
// four for the emoji, two for \xC3\xA9. Cutting only the last byte would leave an invalid string.
// An empty name stays empty, and a full selection is removed in one go.
TEST_F(Input, BackspaceRemovesWholeCodePoints) {
    struct Case {
        const char* name;
        bool selected;
        const char* left;
    };
    const Case cases[] = {
        {"Käse€", false, "Käse"}, {"a\xF0\x9F\x98\x80", false, "a"},
        {"\xC3\xA9", false, ""},  {"", false, ""},
        {"ab", false, "a"},       {"Proposal 1", true, ""},
    };
    for (const Case& c : cases) {
        ui::g_save = ui::SaveDialog{};
        ui::g_save.open = true;
        ui::g_save.name = c.name;
        ui::g_save.all_selected = c.selected;
        // Switched off beforehand, so the check below proves that the key press shows the caret
        // again, even when there was nothing to delete.
        ui::g_caret_on = false;
        ui::on_key(ui::Key::Backspace);
        EXPECT_EQ(ui::g_save.name, c.left) << c.name;
        EXPECT_FALSE(ui::g_save.all_selected);
        EXPECT_TRUE(ui::g_caret_on);
    }
}

// g_dirty is cleared before the steps that check it, since the code under test only needs to set
// it. A redraw is wanted when the hovered code changes, not on each pointer movement.
TEST_F(Input, PointerHoverAndLeave) {
    ui::g_dirty = false;
    ui::on_mouse_move(cx(ui::L.power), cy(ui::L.power));
    EXPECT_EQ(ui::g_hover, 1);
    EXPECT_TRUE(ui::g_dirty);
    ui::g_dirty = false;
    ui::on_mouse_move(cx(ui::L.power) + 1, cy(ui::L.power));
    EXPECT_FALSE(ui::g_dirty) << "same control, nothing to redraw";
    ui::on_mouse_leave();
    EXPECT_EQ(ui::g_hover, 0);
    EXPECT_TRUE(ui::g_dirty);

    // While dragging, leaving the window keeps the highlight.
    ui::on_mouse_move(knob_x(0, 0), knob_y(0, 0));
    ui::on_mouse_down(knob_x(0, 0), knob_y(0, 0));
    // Leaving the window normally resets the hover to 0. With a drag running it stays at 101, the
    // first knob of strip 0.
    ui::on_mouse_leave();
    EXPECT_EQ(ui::g_hover, 101);
    ui::on_mouse_up();
}

}  // namespace
