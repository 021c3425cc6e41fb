// The three views' rectangles against their formulas and worked figures, the view scale, the
// title and bar records and the view switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "support/logger.h"
#include "ui/internal/layout.h"
#include "ui/internal/state.h"
#include "ui/ui.h"

namespace {

// Holds copies of both rectangles, so a list built from ui::L keeps the values of the layout it
// was taken from.
struct RectCase {
    const char* name;
    gfx::Rect got;
    gfx::Rect want;
};

// Compares to within 0.01 because the expected figures come from float formulas with fractions.
// The trace puts the rectangle's name into each failure, which would otherwise show only a
// coordinate.
void expect_rects(const std::vector<RectCase>& cases) {
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.got.x, c.want.x, 0.01);
        EXPECT_NEAR(c.got.y, c.want.y, 0.01);
        EXPECT_NEAR(c.got.w, c.want.w, 0.01);
        EXPECT_NEAR(c.got.h, c.want.h, 0.01);
    }
}

float right(const gfx::Rect& r) {
    return r.x + r.w;
}
float bottom(const gfx::Rect& r) {
    return r.y + r.h;
}
// Measures in the language that is active at the time of the call. After set_language, both this
// and the layout have to be run again, or the two sides compare different words.
float width(const char* key, float size, bool bold) {
    return gfx::text_width(i18n::T(key), size, bold);
}

// The tests run the real layout functions and read the result from ui::L. Text measuring is
// started once for the suite, while settings and ui globals are reset for each test. The language
// is put back to English at the end because one test walks through all of them.
class Layout : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gfx::init()); }
    void SetUp() override {
        i18n::set_language("en");
        settings = Settings{};
        ui::S = &settings;
        // An empty layout matters to the title test, which expects no visible title until the full
        // view has been laid out.
        ui::L = ui::Layout{};
        ui::g_popup = ui::Popup{};
        ui::g_settings_open = false;
        // Zero means no save is pending, so a test can tell that the action it performs scheduled
        // one.
        ui::g_save_at = 0;
    }
    void TearDown() override {
        ui::S = nullptr;
        i18n::set_language("en");
    }
    Settings settings;
};

TEST_F(Layout, FullViewAtReferenceSize) {
    ui::layout_full(1180, 780);
    const ui::Layout& L = ui::L;
    // The all-off button is sized for the wider of its two labels, so it keeps its width when the
    // text changes between off and restore. It grows to the left from a fixed right edge at 1150.
    const float tw2 = std::max(width("all_restore", 12, true), width("all_off", 12, true));
    // The device label's width moves everything to its right. The device button starts after it,
    // and the status text takes what remains up to 1162, 18 units short of the window's edge.
    const float dw = width("device", 12, false) + 12;
    expect_rects({
        {"settings", L.settings, {1120, 16, 42, 38}},
        {"compact", L.compact, {1070, 16, 42, 38}},
        {"save", L.save, {1018, 16, 42, 38}},
        {"title", L.title, {72, 14, 300, 38}},
        {"scope_panel", L.scope_panel, {18, 70, 1144, 170}},
        {"scope", L.scope, {34, 110, 1038, 116}},
        {"meter", L.meter, {1116, 114, 30, 100}},
        {"collapse", L.collapse, {556, 241, 68, 16}},
        {"strips_panel", L.strips_panel, {18, 258, 1144, 460}},
        {"all_off", L.all_off, {1150 - (tw2 + 24), 267, tw2 + 24, 24}},
        {"device_label", L.device_label, {18, 730, dw, 36}},
        {"device", L.device, {dw + 18, 730, 440, 36}},
        {"status", L.status, {dw + 18 + 440 + 16, 730, 1162 - (dw + 18 + 440 + 16), 36}},
    });
    // Header: preset ends 6 left of save, power 12 left of preset; together 352 wide.
    EXPECT_FLOAT_EQ(right(L.preset), L.save.x - 6);
    EXPECT_FLOAT_EQ(right(L.power), L.preset.x - 12);
    // The two buttons share a fixed 352 units, so a wider power button makes the preset button
    // narrower instead of pushing the header out of place.
    EXPECT_FLOAT_EQ(L.power.w + L.preset.w, 352);
    const float tw = std::max(width("power_off", 14, true), width("power_on", 14, true));
    // The width is the longer power word plus 50, held between 112 and 172. A word 40 units wide
    // would ask for 90 and still get 112.
    EXPECT_FLOAT_EQ(L.power.w, std::clamp(tw + 50, 112.0f, 172.0f));

    // Channel buttons: right to left without gaps, ending at W - 108; mute left of stereo.
    const char* keys[3] = {"channel_stereo", "channel_left", "channel_right"};
    // Each button is as wide as its word plus 22, so only the right end of the row is fixed: 1180
    // - 108 = 1072. Checking that neighbours touch covers the remaining positions in any font.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_FLOAT_EQ(L.channel[i].w, width(keys[i], 12, true) + 22);
        EXPECT_FLOAT_EQ(L.channel[i].y, 80);
        EXPECT_FLOAT_EQ(L.channel[i].h, 24);
        if (i < 2) {
            EXPECT_FLOAT_EQ(right(L.channel[i]), L.channel[i + 1].x);
        }
    }
    EXPECT_FLOAT_EQ(right(L.channel[2]), 1072);
    expect_rects({{"mute", L.mute, {L.channel[0].x - 42, 80, 34, 24}}});

    // The worked figures of the strips.
    const float sw = L.strip[0].body.w;
    EXPECT_NEAR(sw, 108.3, 0.05);
    EXPECT_FLOAT_EQ(L.strip[0].body.y, 300);
    EXPECT_NEAR(L.strip[0].knob[0][2], 18.4, 0.05);
    EXPECT_NEAR(L.strip[0].knob[0][1], 368.4, 0.05);
    EXPECT_NEAR(L.strip[0].knob[1][1], 455.2, 0.05);
    EXPECT_NEAR(L.fader_top, 529.6, 0.05);
    EXPECT_FLOAT_EQ(L.fader_bottom, 662);
}

TEST_F(Layout, StripsFillThePanelAndFollowTheirFormulas) {
    for (int w : {1180, 2360}) {
        SCOPED_TRACE(w);
        ui::layout_full(w, 780);
        const ui::Layout& L = ui::L;
        // Eight module strips of width sw and an output strip of 1.75 sw make 9.75 parts. The 88
        // units taken off first are eight gaps of 8 and a margin of 12 at either end.
        const float sw = (L.strips_panel.w - 88) / 9.75f;
        // The limits keep knobs usable in narrow strips and stop them from growing with the
        // window. At width 2360 the formula gives about 39 and the radius stays at 19.
        const float r = std::clamp(0.17f * sw, 13.0f, 19.0f);
        const float top = L.strips_panel.y + 42;
        const float strip_bottom = bottom(L.strips_panel) - 10;
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(i);
            const ui::StripRects& s = L.strip[i];
            const float x = L.strips_panel.x + 12 + i * (sw + 8);
            const float fx = x + 0.45f * sw;
            const float track = L.fader_bottom - L.fader_top;
            // The fader's rectangle is 44 wide and reaches 14 units past the track at both ends,
            // so the cap can be caught at its extremes. The level bar stands 5 units beyond half
            // the cap width, which is capped at 36; at the reference size that is 23 right of the
            // fader's line.
            expect_rects({
                {"body", s.body, {x, top, sw, strip_bottom - top}},
                {"switch", s.switch_box, {x + 8, top + 11, 18, 20}},
                {"fader", s.fader, {fx - 22, L.fader_top - 14, 44, track + 28}},
                {"level",
                 s.level,
                 {fx + std::min(0.36f * sw, 36.0f) / 2 + 5, L.fader_top - 6, 5, track + 12}},
            });
            EXPECT_NEAR(s.fader_x, fx, 0.01);
            EXPECT_NEAR(s.knob[0][0], x + sw / 2, 0.01);
            EXPECT_NEAR(s.knob[1][0], x + sw / 2, 0.01);
            EXPECT_NEAR(s.knob[0][1], top + 50 + r, 0.01);
            EXPECT_NEAR(s.knob[1][1], s.knob[0][1] + 2 * r + 50, 0.01);
            EXPECT_NEAR(s.knob[1][2], r, 0.01);
        }
        const ui::StripRects& o = L.strip[8];
        const float w8 = 1.75f * sw;
        EXPECT_NEAR(o.body.x, right(L.strip[7].body) + 8, 0.01);
        EXPECT_NEAR(o.body.w, w8, 0.01);
        // The row ends 12 units inside the panel.
        EXPECT_NEAR(right(o.body), right(L.strips_panel) - 12, 0.01);
        EXPECT_NEAR(o.knob[0][0], o.body.x + w8 / 2, 0.01);
        EXPECT_NEAR(o.knob[0][1], L.strip[0].knob[0][1], 0.01);
        // A radius of zero marks the second knob as absent on the output strip. The limiter button
        // takes its place, centred at the height where the modules have their second knob.
        EXPECT_EQ(o.knob[1][2], 0);
        EXPECT_NEAR(o.fader_x, o.body.x + 0.78f * w8, 0.01);
        EXPECT_NEAR(o.fader2_x, o.body.x + 0.36f * w8, 0.01);
        EXPECT_NEAR(o.fader2.x, o.fader2_x - 22, 0.01);
        EXPECT_NEAR(o.fader.x, o.fader_x - 22, 0.01);
        expect_rects(
            {{"limiter",
              L.limiter,
              {o.body.x + w8 / 2 - 0.34f * w8, L.strip[0].knob[1][1] - 12, 0.68f * w8, 24}}});
    }
    // A double-width window widens the strips; the knob radius stops at 19.
    EXPECT_NEAR(ui::L.strip[0].body.w, 229.3, 0.05);
    EXPECT_FLOAT_EQ(ui::L.strip[0].knob[0][2], 19);
    EXPECT_FLOAT_EQ(ui::L.device.w, 440);
}

// The extra height goes to the scope instead of the strips. The flag must be set before
// layout_full, since the function is the same one the full view uses.
TEST_F(Layout, CollapsedViewLetsTheScopeFillTheHeight) {
    settings.collapsed = true;
    ui::layout_full(1180, 330);
    const ui::Layout& L = ui::L;
    expect_rects({
        {"scope_panel", L.scope_panel, {18, 70, 1144, 230}},
        {"scope", L.scope, {34, 110, 1038, 176}},
        {"meter", L.meter, {1116, 114, 30, 160}},
        {"collapse", L.collapse, {556, 305, 68, 18}},
    });
    // There is no room for strips here, and their panel comes out with a negative height. Code
    // that uses this rectangle has to check the view first.
    EXPECT_LT(L.strips_panel.h, 0);
    // Narrow device buttons take 42 % of the width.
    ui::layout_full(800, 330);
    // The button is the smaller of 440 and 42 % of the width: 0.42 * 800 = 336, while 1180 would
    // allow 495 and is held at 440.
    EXPECT_FLOAT_EQ(ui::L.device.w, 336);
}

// The preset's limits follow from those of the power button: 352 - 172 = 180 and 352 - 112 = 240.
// The last check requires at least one language to exceed the minimum; without it the whole loop
// could pass with the button fixed at 112.
TEST_F(Layout, LongPowerWordsTakeRoomFromThePresetButton) {
    // Find the language whose on/off words are widest; it must push the power button past 112.
    float best = 0;
    std::string best_code;
    for (const i18n::Language& lang : i18n::languages()) {
        i18n::set_language(lang.code);
        const float tw = std::max(width("power_off", 14, true), width("power_on", 14, true));
        ui::layout_full(1180, 780);
        SCOPED_TRACE(lang.code);
        EXPECT_FLOAT_EQ(ui::L.power.w, std::clamp(tw + 50, 112.0f, 172.0f));
        EXPECT_FLOAT_EQ(ui::L.power.w + ui::L.preset.w, 352);
        EXPECT_GE(ui::L.preset.w, 180);
        EXPECT_LE(ui::L.preset.w, 240);
        if (tw > best) {
            best = tw;
            best_code = lang.code;
        }
    }
    // The loop ends on whichever language was last, so the widest one has to be selected and laid
    // out again before its button can be checked.
    i18n::set_language(best_code);
    ui::layout_full(1180, 780);
    EXPECT_GT(ui::L.power.w, 112) << best_code;
}

// The title bar's buttons are placed from the right: close ends 10 units before the edge, at 410,
// full at 378 and mute at 342. The title gets the space left between logo and mute.
TEST_F(Layout, CompactViewAtReferenceSize) {
    ui::layout_compact(420, 132);
    const ui::Layout& L = ui::L;
    expect_rects({
        {"logo", L.c_logo, {12, 9, 18, 18}},
        {"title", L.c_title, {36, 6, 268, 22}},
        {"mute", L.c_mute, {312, 6, 30, 24}},
        {"full", L.c_full, {348, 6, 30, 24}},
        {"close", L.c_close, {382, 6, 28, 24}},
        {"power", L.c_power, {10, 42, 44, 44}},
        {"power_label", L.c_power_label, {4, 90, 56, 16}},
        {"scope", L.c_scope, {66, 36, 310, 84}},
        {"meter", L.c_meter, {386, 36, 22, 80}},
    });
}

// The scale is the smaller of the two ratios to the reference size, and the logical size is the
// window divided by it. For 840x300 compact the ratios are 2 and 2.27, so the view is 420x150 at
// scale 2. At 200x100 the ratio would be 0.128; the floor of 0.25 applies and gives 800x400.
TEST_F(Layout, ReferenceSizeAndViewScale) {
    struct Case {
        bool compact, collapsed;
        int ref_w, ref_h;
        int w, h;
        float scale, lw, lh;
    };
    const Case cases[] = {
        {false, false, 1180, 780, 1180, 780, 1, 1180, 780},
        {false, false, 1180, 780, 2360, 780, 1, 2360, 780},
        {false, false, 1180, 780, 2360, 1560, 2, 1180, 780},
        {false, false, 1180, 780, 600, 400, 600.0f / 1180, 1180, 400 * 1180.0f / 600},
        {false, false, 1180, 780, 200, 100, 0.25f, 800, 400},
        {false, true, 1180, 330, 1180, 330, 1, 1180, 330},
        {false, true, 1180, 330, 1180, 780, 1, 1180, 780},
        {true, true, 420, 132, 420, 132, 1, 420, 132},
        {true, false, 420, 132, 840, 300, 2, 420, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " compact " << c.compact
                                        << " collapsed " << c.collapsed);
        // Both flags are set in each case because reference_size reads them from the settings.
        // When both are on, compact wins: that row expects 420x132, not 1180x330.
        settings.compact = c.compact;
        settings.collapsed = c.collapsed;
        int rw = 0, rh = 0;
        ui::reference_size(&rw, &rh);
        EXPECT_EQ(rw, c.ref_w);
        EXPECT_EQ(rh, c.ref_h);
        const ui::View v = ui::view_for(c.w, c.h);
        EXPECT_NEAR(v.scale, c.scale, 1e-5);
        EXPECT_NEAR(v.w, c.lw, 0.01);
        EXPECT_NEAR(v.h, c.lh, 0.01);
    }
    // Without settings or without a size, the window's own pixels.
    for (const auto& [w, h] : {std::pair{0, 100}, std::pair{100, -1}}) {
        const ui::View v = ui::view_for(w, h);
        EXPECT_EQ(v.scale, 1);
        EXPECT_EQ(v.w, w);
        EXPECT_EQ(v.h, h);
    }
    // Drawing sizes may be asked for before any settings exist, so a null ui::S must give scale 1
    // instead of being read.
    ui::S = nullptr;
    const ui::View v = ui::view_for(300, 200);
    EXPECT_EQ(v.scale, 1);
    EXPECT_EQ(v.w, 300);
    EXPECT_EQ(v.h, 200);
}

// The title is handed out character by character with offsets and advances. They have to join
// without gaps, each offset plus its advance giving the next offset, and end at the width of the
// whole name, so the separately placed characters line up like one text.
TEST_F(Layout, TitleViewSplitsTheNameIntoCharacters) {
    EXPECT_FALSE(ui::title_view().visible);  // before the first full-view layout
    ui::layout_full(1180, 780);
    const ui::TitleView t = ui::title_view();
    ASSERT_TRUE(t.visible);
    EXPECT_FLOAT_EQ(t.x, 72);
    EXPECT_FLOAT_EQ(t.y, 14);
    EXPECT_FLOAT_EQ(t.h, 38);
    EXPECT_FLOAT_EQ(t.font_size, 20);
    std::string joined;
    for (const std::string& c : t.chars) joined += c;
    EXPECT_EQ(joined, "Orvalune");
    ASSERT_EQ(t.chars.size(), 8u);
    ASSERT_EQ(t.offsets.size(), 8u);
    ASSERT_EQ(t.advances.size(), 8u);
    EXPECT_EQ(t.offsets[0], 0);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(t.advances[i], 1);
        if (i + 1 < 8) {
            EXPECT_NEAR(t.offsets[i] + t.advances[i], t.offsets[i + 1], 1e-3);
        }
    }
    EXPECT_NEAR(t.offsets[7] + t.advances[7], gfx::text_width("Orvalune", 20, true), 1e-3);

    // No new layout is made here, so the title rectangle is still filled in. Visibility must
    // therefore depend on the compact flag as well as on the rectangle.
    settings.compact = true;
    EXPECT_FALSE(ui::title_view().visible);
}

TEST_F(Layout, BarViewPerView) {
    ui::layout_full(1180, 780);
    ui::BarView b = ui::bar_view();
    // The glass covers the top 42 % of the scope, 48.72 of its 116 units here. It follows the
    // scope's height, so the collapsed view below gets 73.92 of 176.
    expect_rects({{"scope", b.scope, ui::L.scope},
                  {"meter", b.meter, ui::L.meter},
                  {"glass", b.glass, {34, 110, 1038, 0.42f * 116}}});
    EXPECT_TRUE(b.glass_on);
    // Only the eight modules have level bars in this list; the output strip is not among them. The
    // collapsed view shows no strips, so its list must be empty rather than filled with stale
    // rectangles.
    ASSERT_EQ(b.strips.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(b.strips[i].module, i);
        expect_rects({{"level", b.strips[i].rect, ui::L.strip[i].level}});
    }

    settings.collapsed = true;
    ui::layout_full(1180, 330);
    b = ui::bar_view();
    EXPECT_TRUE(b.glass_on);
    EXPECT_TRUE(b.strips.empty());
    EXPECT_NEAR(b.glass.h, 0.42f * 176, 0.01);

    // The collapsed flag is still set at this point, so this also shows that compact takes
    // precedence when the bars are chosen.
    settings.compact = true;
    ui::layout_compact(420, 132);
    b = ui::bar_view();
    expect_rects({{"scope", b.scope, ui::L.c_scope}, {"meter", b.meter, ui::L.c_meter}});
    EXPECT_FALSE(b.glass_on);
    EXPECT_TRUE(b.strips.empty());
}

// Looks for a piece of text in the last 50 log lines. The log is not cleared between tests, so a
// needle should be specific to the step it is meant to prove.
bool logged(const std::string& needle) {
    for (const std::string& line : logger::tail(50))
        if (line.find(needle) != std::string::npos) return true;
    return false;
}

// Without a window the platform leaves the position at (-1, -1) and the size at 0 x 0.
TEST_F(Layout, ViewSwitchKeepsTheGeometryAndClosesOverlays) {
    // A value that the switch must overwrite: leaving the normal view stores the window's
    // geometry, which is -1 here. Had the field kept its default, the check could not tell a store
    // from no action.
    settings.win_x = 5;
    ui::g_popup.open = true;
    ui::g_settings_open = true;
    ui::set_compact(true);
    EXPECT_TRUE(settings.compact);
    EXPECT_EQ(settings.win_x, -1);
    EXPECT_EQ(settings.win_w, 0);
    EXPECT_EQ(settings.mini_x, -1);  // no known normal position to place it by
    EXPECT_FALSE(ui::g_popup.open);
    EXPECT_FALSE(ui::g_settings_open);
    EXPECT_GT(ui::g_save_at, 0u);
    EXPECT_TRUE(logged("Window: leaving normal view, kept 0x0 at -1,-1"));

    // Switching to the view already shown changes nothing.
    ui::g_save_at = 0;
    // The open popup serves as a marker. A real switch closes overlays, schedules a save and
    // writes a log line, so all three staying unchanged shows that the call returned early.
    ui::g_popup.open = true;
    const std::size_t lines = logger::tail(1000).size();
    ui::set_compact(true);
    EXPECT_TRUE(ui::g_popup.open);
    EXPECT_EQ(ui::g_save_at, 0u);
    EXPECT_EQ(logger::tail(1000).size(), lines);

    // The same trick for the way back: leaving the compact view must replace 7 with the position
    // the platform reports.
    settings.mini_x = 7;
    ui::set_compact(false);
    EXPECT_FALSE(settings.compact);
    EXPECT_EQ(settings.mini_x, -1);
    EXPECT_GT(ui::g_save_at, 0u);
    EXPECT_TRUE(logged("Window: leaving compact view, kept 0x0 at -1,-1"));
}

TEST_F(Layout, CollapseToggleFlipsAndSchedulesASave) {
    ui::toggle_collapse();
    EXPECT_TRUE(settings.collapsed);
    EXPECT_GT(ui::g_save_at, 0u);
    int w = 0, h = 0;
    // The new reference height is read back through the public function, which shows that the
    // toggle takes effect at once and not only in the stored flag.
    ui::reference_size(&w, &h);
    EXPECT_EQ(h, 330);
    // Cleared between the two toggles; otherwise the save scheduled by the first would also
    // satisfy the check after the second.
    ui::g_save_at = 0;
    ui::toggle_collapse();
    EXPECT_FALSE(settings.collapsed);
    EXPECT_GT(ui::g_save_at, 0u);
}

}  // namespace
