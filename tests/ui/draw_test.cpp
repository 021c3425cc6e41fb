// The base picture probed by pixel at the layout's coordinates: the colours that tell the user
// what is on, what is off and what the engine is doing.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/ui/draw_fixture.h"
#include "ui/internal/draw.h"

namespace {

using ui::L;

// Asks the theme at each call instead of keeping a reference, so an expectation written after
// set_dark uses the palette in force at that point.
const theme::Palette& C() {
    return theme::colors();
}

float mid_x(const gfx::Rect& r) {
    return r.x + r.w / 2;
}
float mid_y(const gfx::Rect& r) {
    return r.y + r.h / 2;
}

// The smallest colour distance to want inside r: how close any drawn pixel comes to it.
int closest(Surface& s, const gfx::Rect& r, std::uint32_t want) {
    // One more than the largest possible color_distance of 255. A rectangle without pixels
    // therefore returns 256, which fails a check for a near colour and passes a check for a far
    // one.
    int best = 256;
    // Both ends are cut to whole pixels and the end is left out: a top of 10.5 with height 12
    // covers rows 10 to 21.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
            best = std::min(best, color_distance(s.px(x, y), want));
    return best;
}

// Text and marks in the dark theme are far brighter than the panels under them.
bool has_ink(Surface& s, const gfx::Rect& r) {
    // The green byte alone decides, and 0x58 itself still counts as bare panel. The first brighter
    // pixel ends the search; an empty rectangle has no ink.
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.h); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.w); ++x)
            if (((s.px(x, y) >> 8) & 0xff) > 0x58) return true;
    return false;
}

using DrawFull = DrawFixture;

// The background is a vertical gradient from colour 0 to colour 1. Row 1 lies about 0.2 % into it
// and row 778 about 99.8 % of the 780 rows, so a tolerance of 2 is enough to compare with the pure
// end colours.
TEST_F(DrawFull, BackgroundFollowsTheTheme) {
    for (bool dark : {true, false}) {
        theme::set_dark(dark);
        render();
        EXPECT_COLOR_NEAR(px(700, 1), C()[0], 2) << (dark ? "dark" : "light");
        EXPECT_COLOR_NEAR(px(700, 778), C()[1], 2) << (dark ? "dark" : "light");
    }
}

TEST_F(DrawFull, PowerIconIsGreenOnlyWhileTheEffectsAreOn) {
    for (bool on : {true, false}) {
        settings_.active = on;
        render();
        // The bottom of the power symbol's ring.
        const float cx = L.power.x + 22, cy = mid_y(L.power) + 1;
        // The probe lands on a thin curved stroke whose edge pixels are blended with the
        // background, hence a tolerance of 8 where flat areas get 2 or 3.
        EXPECT_COLOR_NEAR(px(cx, cy + 7.5f), C()[on ? 20 : 7], 8) << (on ? "on" : "off");
    }
}

TEST_F(DrawFull, AccentBarInTheStripColourOnlyWhenTheStripIsOn) {
    struct Case {
        int strip;
        bool effects_on, module_on;
        bool lit;
    };
    // The output strip counts as on whenever the effects are.
    const Case cases[] = {{2, true, true, true},
                          {2, true, false, false},
                          {2, false, true, false},
                          {8, true, false, true},
                          {8, false, false, false}};
    for (const Case& k : cases) {
        settings_.active = k.effects_on;
        // Module 2 is set for the strip 8 cases too, where it must make no difference: the output
        // strip stays lit with the module off.
        settings_.params.modules[2].on = k.module_on;
        render();
        const gfx::Rect& b = L.strip[k.strip].body;
        const std::uint32_t col = k.strip == 8 ? C()[9] : theme::module_color(k.strip);
        // A lit strip tints its whole body with 7 % of its own colour before the bar goes on top,
        // so the bar's expected colour has to start from the tinted body.
        const std::uint32_t body_top =
            k.lit ? theme::mix(0xff1e2530, col, 0.07f) : std::uint32_t{0xff1e2530};
        // The lit bar is two layers: 95 % strip colour, then another 10 % of it over the result.
        // That leaves 0.05 * 0.9 = 4.5 % of the body colour. The unlit bar is a single 22 % layer,
        // so the strip can still be told by its hue.
        const std::uint32_t want = k.lit ? theme::mix(theme::mix(body_top, col, 0.95f), col, 0.1f)
                                         : theme::mix(body_top, col, 0.22f);
        EXPECT_COLOR_NEAR(px(mid_x(b), b.y + 2), want, 4)
            << "strip " << k.strip << ", effects " << k.effects_on << ", module " << k.module_on;
    }
}

TEST_F(DrawFull, LimiterSwitchAndLamp) {
    struct Case {
        bool effects_on, limiter, working;
        bool lit;
        int dot;  // theme colour of the lamp
    };
    // The five rows pin down two rules. The dot is colour 20 with limiter and effects on, 7 with
    // the limiter on but the effects off, and 19 with the limiter off. The right end is lit only
    // when all three flags are true: rows three and four report work and must stay dark.
    const Case cases[] = {
        {true, true, true, true, 20},     {true, true, false, false, 20},
        {true, false, true, false, 19},   {false, true, true, false, 7},
        {false, false, false, false, 19},
    };
    // The right end is filled with a vertical gradient, and the probe sits at half its height, so
    // the expected colour is half-way between the two stops: colour 25 with about 7.5 % white when
    // lit, colour 22 with about 15 % black when dark.
    const std::uint32_t lit_mid = theme::mix(theme::mix(C()[25], 0xffffffff, 0.15f), C()[25], 0.5f);
    const std::uint32_t dark_mid = theme::mix(C()[22], theme::mix(C()[22], 0xff000000, 0.3f), 0.5f);
    for (const Case& k : cases) {
        settings_.active = k.effects_on;
        settings_.params.limiter = k.limiter;
        // Written straight into the drawing state, because only the picture is tested here and no
        // frame tick runs that could set it.
        ui::g_lim_lit = k.working;
        render();
        const gfx::Rect& r = L.limiter;
        SCOPED_TRACE(testing::Message() << "effects " << k.effects_on << ", limiter " << k.limiter
                                        << ", working " << k.working);
        EXPECT_COLOR_NEAR(px(r.x + 12, mid_y(r)), C()[k.dot], 3);
        EXPECT_COLOR_NEAR(px(r.x + r.w - 6, mid_y(r)), k.lit ? lit_mid : dark_mid, 5);
    }
}

TEST_F(DrawFull, StatusDotAndTextPerEngineState) {
    struct Case {
        int state;
        bool engine_active, effects_on;
        bool select, setup, permission, snap, no_device;
        const char* key;
        int dot;
    };
    // The rows with several flags fix the order of precedence: setup wins over choosing an output,
    // permission over setup, and the missing snap sink over permission. A missing device keeps the
    // normal text but puts an error in front and turns the dot from colour 20 to 25.
    const Case cases[] = {
        {0, false, true, false, false, false, false, false, "status_connecting", 25},
        {1, true, true, false, false, false, false, false, "status_active", 20},
        {1, false, true, false, false, false, false, false, "status_bypass", 25},
        {1, false, false, false, false, false, false, false, "status_bypass", 21},
        {2, false, true, false, false, false, false, false, "status_no_server", 26},
        {3, false, true, false, false, false, false, false, "status_other_instance", 25},
        {1, true, true, true, false, false, false, false, "status_select_output", 25},
        // Choosing an output only matters while the effects are on.
        {1, false, false, true, false, false, false, false, "status_bypass", 21},
        {1, true, true, true, true, false, false, false, "status_setup_needed", 25},
        {1, true, true, false, true, true, false, false, "status_permission_needed", 25},
        {1, true, true, false, false, true, true, false, "status_snap_no_sink", 25},
        // Notices belong to the running state only.
        {2, false, true, false, true, false, false, false, "status_no_server", 26},
        {1, true, true, false, false, false, false, true, "status_active", 25},
    };
    for (const Case& k : cases) {
        settings_.active = k.effects_on;
        // Starts each case from an empty status, so that no notice of the row before can outrank
        // the one being tested.
        ui::g_status = audio::Status{};
        ui::g_status.state = k.state;
        ui::g_status.active = k.engine_active;
        ui::g_status.select_output = k.select;
        ui::g_status.setup_needed = k.setup;
        ui::g_status.permission_needed = k.permission;
        ui::g_status.snap_no_sink = k.snap;
        ui::g_status.no_device = k.no_device;
        Surface& s = render();
        std::string text = i18n::T(k.key);
        if (k.no_device) text = std::string(i18n::T("err_no_device")) + " \xe2\x80\x94 " + text;
        const gfx::Rect& r = L.status;
        SCOPED_TRACE(text);
        // A long notice is shortened to the line.
        text = ui::ellipsize(text, 12, r.w - 20, false);
        // Measured after the shortening, with the same size and weight that ellipsize was given.
        // The width of the full text would put the probe too far left for a long notice.
        const float tw = gfx::text_width(text.c_str(), 12, false);
        // The dot sits just left of the right-aligned text, so its place also tells the text.
        EXPECT_COLOR_NEAR(px(r.x + r.w - tw - 10, mid_y(r)), C()[k.dot], 3);
        // The dot could be in the right place with no text beside it, so the text's own box must
        // hold bright pixels as well.
        EXPECT_TRUE(has_ink(s, {r.x + r.w - tw, r.y, tw, r.h}));
    }
}

TEST_F(DrawFull, HintLineTurnsAmberWhenTheEffectsAreOff) {
    for (bool on : {true, false}) {
        settings_.active = on;
        Surface& s = render();
        const gfx::Rect& p = L.strips_panel;
        // The box starts 16 px inside the panel and ends 14 px before the all-off button, since 16
        // + (all_off.x - p.x) - 30 is all_off.x - p.x - 14. The button's own colours thus stay out
        // of the search.
        const gfx::Rect hint{p.x + 16, p.y + 9, (L.all_off.x - p.x) - 30, 24};
        // Thin letters may have no pixel of the pure text colour, so the nearest one is judged.
        // Between the limits 30 and 60 lies a gap in which both cases fail, which keeps a
        // half-amber line from passing as either.
        const int d = closest(s, hint, C()[25]);
        if (on)
            EXPECT_GT(d, 60);
        else
            EXPECT_LT(d, 30);
    }
}

TEST_F(DrawFull, AmountFaderWearsTheBlendOfTheModulesThatAreOn) {
    struct Case {
        std::vector<int> on;
        bool effects_on;
        std::uint32_t want;
    };
    // With modules 1 and 3 on, the fader takes the even blend of their colours; with none on it
    // falls back to colour 9. With the effects off the grey blend wins even though two modules are
    // on.
    const Case cases[] = {
        {{1, 3}, true, theme::mix(theme::module_color(1), theme::module_color(3), 0.5f)},
        {{}, true, C()[9]},
        {{1, 3}, false, theme::mix(C()[7], C()[11], 0.4f)},
    };
    for (const Case& k : cases) {
        // Clears the modules of the case before. Otherwise 1 and 3 would still be on in the second
        // case, which needs none.
        for (auto& m : settings_.params.modules) m.on = false;
        for (int i : k.on) settings_.params.modules[i].on = true;
        settings_.active = k.effects_on;
        // At full amount the fill covers the whole track, so the probe at half height is sure to
        // hit the fill and not the empty part.
        settings_.params.amount = 1.0f;
        render();
        const float y = (L.fader_top + L.fader_bottom) / 2;
        EXPECT_COLOR_NEAR(px(L.strip[8].fader2_x, y), k.want, 3)
            << k.on.size() << " on, effects " << k.effects_on;
    }
}

TEST_F(DrawFull, FaderFillEndsAtTheValue) {
    settings_.params.modules[4].on = true;
    settings_.params.modules[4].mix = 0.25f;
    render();
    const float x = L.strip[4].fader_x;
    const float track = L.fader_bottom - L.fader_top;
    // The value is measured upwards from the bottom: 0.25 on a track of 200 px ends 50 px above
    // it. The probes 4 px below and above that point must show fill and empty track. They work
    // because the base picture has no cap, which is 22 px high and would cover both.
    const float cap_y = L.fader_bottom - 0.25f * track;
    EXPECT_COLOR_NEAR(px(x, cap_y + 4), theme::module_color(4), 3);
    EXPECT_COLOR_NEAR(px(x, cap_y - 4), C()[11], 3);
}

TEST_F(DrawFull, FaderCapForTheOverlay) {
    struct Case {
        bool effects_on, module_on, hover;
    };
    const Case cases[] = {
        {true, true, false}, {true, true, true}, {true, false, false}, {false, true, false}};
    const std::uint32_t col = theme::module_color(5);
    for (const Case& k : cases) {
        settings_.active = k.effects_on;
        settings_.params.modules[5].on = k.module_on;
        settings_.params.modules[5].mix = 0.5f;
        render();
        // The cap goes onto a transparent layer of its own.
        Surface cap(1180, 780);
        // The surface just made is now the drawing target, so the cap goes there, while px() goes
        // on reading the base picture in surface_.
        ui::draw_fader(5, 0, k.hover, false, ui::FaderPart::Cap);
        const float x = L.strip[5].fader_x;
        const float y = L.fader_bottom - 0.5f * (L.fader_bottom - L.fader_top);
        SCOPED_TRACE(testing::Message() << "effects " << k.effects_on << ", module " << k.module_on
                                        << ", hover " << k.hover);
        const bool on = k.effects_on && k.module_on;
        // The mark across the middle of the cap takes the module's colour only when module and
        // effects are both on; either one off gives colour 7.
        EXPECT_COLOR_NEAR(cap.px(static_cast<int>(x), static_cast<int>(y)), on ? col : C()[7], 3);
        // Near the top edge the gradient is still close to its top colour.
        std::uint32_t top = C()[13], low = C()[14];
        // Hovering tints only the top stop, by 30 %. The dimming for switched-off effects then
        // comes on top of that and covers both stops.
        if (k.hover) top = theme::mix(top, col, 0.3f);
        if (!k.effects_on)
            top = theme::mix(top, C()[3], 0.55f), low = theme::mix(low, C()[3], 0.55f);
        // The cap is 22 px high and begins at y - 11; the gradient is taken at the centre of the
        // pixel probed. For y = 400 that is row 391: (391.5 - 389) / 22, about 0.11.
        const float t = (std::floor(y - 9) + 0.5f - (y - 11)) / 22;
        EXPECT_COLOR_NEAR(cap.px(static_cast<int>(x), static_cast<int>(y - 9)),
                          theme::mix(top, low, t), 4);
        // Nothing of the cap lands in the base picture.
        EXPECT_LT((px(x - 10, y - 9) >> 8) & 0xff, 0x40u);
    }
}

TEST_F(DrawFull, ScaleLabelsOnlyOnTheirMarks) {
    render();
    Surface& s = *surface_;
    const float track = L.fader_bottom - L.fader_top;
    struct Scale {
        int strip;
        float cap_w;
        int steps;
        std::vector<int> labelled;
    };
    // A cap takes a fixed share of the strip's body but at most 36 px: at 0.36 a body of 80 px
    // gives 28.8, one of 120 px gives 36. The labels are placed from the cap's edge, so the test
    // must repeat this sum.
    const float w8 = L.strip[8].body.w, w0 = L.strip[0].body.w;
    // Output level: -24, -12, 0 and +6; mix: 0, 50 and 100.
    const Scale scales[] = {{8, std::min(0.22f * w8, 36.0f), 6, {1, 3, 5, 6}},
                            {0, std::min(0.36f * w0, 36.0f), 4, {0, 2, 4}}};
    for (const Scale& sc : scales) {
        const float x = L.strip[sc.strip].fader_x;
        for (int k = 0; k <= sc.steps; ++k) {
            // Mark 0 is the bottom of the track. The output scale runs from -30 to +6 dB in six
            // steps of 6 dB, so mark 3 is -12 dB and mark 5 is 0 dB; the mix scale has four steps
            // of 25 %.
            const float y = L.fader_bottom - track * static_cast<float>(k) / sc.steps;
            const bool want =
                std::find(sc.labelled.begin(), sc.labelled.end(), k) != sc.labelled.end();
            // The box is 30 px wide and ends 3 px left of the cap. Marks without a label are
            // checked too, so a stray label fails as surely as a missing one.
            EXPECT_EQ(has_ink(s, {x - sc.cap_w / 2 - 33, y - 6, 30, 12}), want)
                << "strip " << sc.strip << " mark " << k;
        }
    }
}

TEST_F(DrawFull, ScopeGridLinesCoverWholePixels) {
    for (int scale : {1, 2, 3}) {
        ui::g_px = static_cast<float>(scale);
        surface_.reset();  // its end would clear the new target
        surface_ = std::make_unique<Surface>(1180 * scale, 780 * scale);
        // The view still draws in 1180 x 780 units and cairo enlarges them. render() can't be used
        // here, as its surface has no scale.
        cairo_scale(surface_->cr, scale, scale);
        ui::draw_base(1180, 780);
        const gfx::Rect& sc = L.scope;
        // A row between two horizontal grid lines, around the first vertical one.
        const int y = static_cast<int>((sc.y + sc.h * 0.25f) * scale);
        // Begins 3 units left of the first vertical line, which stands a tenth of the way across,
        // so the first pixel is plain background to compare the rest with.
        const int x0 = static_cast<int>((sc.x + sc.w / 10 - 3) * scale);
        const std::uint32_t bg = surface_->px(x0, y);
        std::vector<std::uint32_t> line;
        for (int x = x0; x < x0 + 6 * scale; ++x)
            if (surface_->px(x, y) != bg) line.push_back(surface_->px(x, y));
        // A line one unit wide must fill exactly as many pixels as the scale, 3 of the 18 looked
        // at for scale 3. One lying across pixel borders would touch an extra pixel or show paler
        // edges, which the comparison below finds. The assertion also guards line[0] against an
        // empty list.
        ASSERT_EQ(line.size(), static_cast<std::size_t>(scale)) << "scale " << scale;
        for (std::uint32_t c : line) EXPECT_EQ(c, line[0]) << "scale " << scale;
    }
}

TEST_F(DrawFull, MuteButtonTurnsRedWhenMuted) {
    for (bool muted : {false, true}) {
        ui::g_status.muted = muted;
        render();
        const std::uint32_t got = px(L.mute.x + 3, mid_y(L.mute));
        if (muted) {
            // Limits on red and green are enough here: the test asks for a strong red, not for one
            // exact shade.
            EXPECT_GT((got >> 16) & 0xff, 0xc0u) << hex(got);
            EXPECT_LT((got >> 8) & 0xff, 0x70u) << hex(got);
        } else {
            EXPECT_COLOR_NEAR(got, C()[24], 2);
        }
    }
}

TEST_F(DrawFull, CollapsedViewStopsAfterTheCollapseTab) {
    settings_.collapsed = true;
    render(1180, 330);
    // Below the scope panel only the window background and the tab remain.
    const int y = 312;
    // The gradient spans the reduced height, so row 312 lies (312.5 / 330), about 95 %, of the way
    // to the lower colour.
    const std::uint32_t bg = theme::mix(C()[0], C()[1], (y + 0.5f) / 330);
    const gfx::Rect& tab = L.collapse;
    ASSERT_GT(y, L.scope_panel.y + L.scope_panel.h);
    ASSERT_LT(y, tab.y + tab.h);
    int stray = 0, first = -1;
    for (int x = 0; x < 1180; ++x) {
        // Leaves out the tab with 2 px on either side, where its smoothed edges mix with the
        // background.
        if (x >= tab.x - 2 && x <= tab.x + tab.w + 2) continue;
        // The counter only moves when the colour differs, as && stops before it otherwise; the
        // first such x is kept for the message.
        if (color_distance(surface_->px(x, y), bg) > 2 && stray++ == 0) first = x;
    }
    EXPECT_EQ(stray, 0) << "first at x " << first;
    EXPECT_COLOR_NEAR(px(tab.x + 6, mid_y(tab)), C()[22], 3);
}

using DrawCompact = DrawFixture;

TEST_F(DrawCompact, FrameAndPowerSwitchFollowTheEffects) {
    settings_.compact = true;
    for (bool on : {true, false}) {
        settings_.active = on;
        render(420, 132);
        SCOPED_TRACE(on ? "on" : "off");
        // The background at row 64, taken at the pixel's centre. The border and the disc are
        // translucent when the effects are on, so their expected colours are mixed from it.
        const std::uint32_t bg = theme::mix(C()[2], C()[3], 64.5f / 132);
        const std::uint32_t border = on ? theme::mix(bg, C()[9], 0.55f) : C()[4];
        EXPECT_COLOR_NEAR(px(0, 64), border, 3);
        // The bottom of the power symbol's arc, and the ring around the disc.
        const float cx = mid_x(L.c_power), cy = mid_y(L.c_power);
        EXPECT_COLOR_NEAR(px(cx, cy + 1 + 8.5f), C()[on ? 20 : 7], 8);
        const std::uint32_t disc = on ? theme::mix(bg, C()[20], 0.16f) : C()[22];
        EXPECT_COLOR_NEAR(px(cx - 15, cy), disc, 3);
        EXPECT_COLOR_NEAR(px(L.c_scope.x + 3, L.c_scope.y + 5), 0xff070b10, 2);
    }
}

TEST_F(DrawCompact, CloseButtonLightsRedUnderThePointer) {
    settings_.compact = true;
    for (bool hover : {false, true}) {
        // 32 is the hover number the close button answers to; 0 means that nothing is under the
        // pointer.
        ui::g_hover = hover ? 32 : 0;
        render(420, 132);
        const std::uint32_t got = px(L.c_close.x + 3, mid_y(L.c_close));
        if (hover)
            EXPECT_GT((got >> 16) & 0xff, 0xc0u) << hex(got);
        else
            EXPECT_LT((got >> 16) & 0xff, 0x40u) << hex(got);
    }
}

}  // namespace
