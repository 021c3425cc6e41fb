// The popup list and its three menus, drawn into real cairo surfaces and worked with the
// pointer: rows and marks, picking and deleting presets, scrolling, placement, device and
// language choice.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// The device list is the engine's published one; the test publishes its own.
#include "fx/params.h"
#include "tests/audio/engine_state.h"
#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "theme/theme.h"
#include "ui/internal/panels.h"

namespace {

// Each test opens a menu, draws it once and then presses, scrolls or hovers at points worked out
// from the box that drawing stored in ui::g_popup. The order matters: until draw() has run, box
// and rows do not describe the menu just opened, so row_y() and press_row() would aim at the wrong
// place. Results are read back from the popup state, from the settings in s, and from the glide
// and save globals.
class PopupTest : public OverlayTest {
  protected:
    // The preset rows follow from this count: row 0 is the built-in heading, rows 1 to n_builtin
    // the built-in presets, row n_builtin + 1 the user heading, and row n_builtin + 2 the first
    // user preset.
    int n_builtin = static_cast<int>(fx::presets().size());

    // The device list and the language live outside the fixture, so they are put back here before
    // they can leak into the next test.
    void TearDown() override {
        set_devices({});
        i18n::set_language("en");
        OverlayTest::TearDown();
    }

    static void set_devices(std::vector<audio::Device> list) {
        engine_state::set_devices(std::move(list));
    }

    // Gives every preset its own first knob value, so that a comparison of parameters can tell
    // them apart: with count 2, P0 gets 0 and P1 gets 0.5.
    void add_users(int count) {
        for (int i = 0; i < count; ++i) {
            UserPreset u;
            // Appended: "P" + std::to_string(i) trips GCC 12's false -Wrestrict (bug 105329).
            u.name = "P";
            u.name += std::to_string(i);
            u.params.modules[0].knob[0] = static_cast<float>(i) / static_cast<float>(count);
            s.user_presets.push_back(u);
        }
    }

    // Draws the popup as the overlay would, which also places it.
    void draw(float w = kW, float h = kH) {
        // draw_popup() is handed no target, so the surface must exist before the call. It is
        // dropped afterwards, because callers only need the placement left in ui::g_popup.
        Surface sf(static_cast<int>(w), static_cast<int>(h));
        ui::draw_popup(w, h);
    }

    // Centre of row r: a margin of 4, then rows 28 high, counted from the first visible one. With
    // scroll 10, row 12 is at box.y + 4 + 56 + 14 = box.y + 74.
    static float row_y(int r) {
        return ui::g_popup.box.y + 4 + 28.0f * static_cast<float>(r - ui::g_popup.scroll) + 14;
    }
    // The row has to be scrolled into view, as a row outside the box gives a point outside it. 16
    // from the right edge falls in the delete zone of a deletable row, 40 from the left on its
    // text.
    static void press_row(int r, bool delete_zone = false) {
        const gfx::Rect& b = ui::g_popup.box;
        ui::popup_press(delete_zone ? b.x + b.w - 16 : b.x + 40, row_y(r));
    }
    // Turns per-row flags into ascending row numbers, so one comparison checks both the flagged
    // rows and that no others are flagged.
    static std::vector<int> flagged(const std::vector<bool>& flags) {
        std::vector<int> rows;
        for (std::size_t i = 0; i < flags.size(); ++i)
            if (flags[i]) rows.push_back(static_cast<int>(i));
        return rows;
    }
    int builtin_row(const std::string& key) const { return 1 + fx::find_preset(key); }
};

TEST_F(PopupTest, PresetMenuWithoutUserPresets) {
    s.preset = "b:preset_studio";
    ui::open_presets();
    ASSERT_TRUE(ui::g_popup.open);
    // Only one heading is counted: without user presets their heading is left out as well.
    ASSERT_EQ(static_cast<int>(ui::g_popup.items.size()), 1 + n_builtin);
    EXPECT_EQ(ui::g_popup.items[0], i18n::T("presets_builtin"));
    for (int i = 0; i < n_builtin; ++i)
        EXPECT_EQ(ui::g_popup.items[static_cast<std::size_t>(i) + 1],
                  i18n::T(fx::presets()[static_cast<std::size_t>(i)].key.c_str()));
    EXPECT_EQ(flagged(ui::g_popup.header), std::vector<int>{0});
    EXPECT_TRUE(flagged(ui::g_popup.deletable).empty());
    EXPECT_EQ(ui::g_popup.selected, builtin_row("preset_studio"));
    EXPECT_EQ(ui::g_popup.anchor.x, ui::L.preset.x);
    EXPECT_EQ(ui::g_popup.anchor.y, ui::L.preset.y);
}

TEST_F(PopupTest, PresetMenuWithUserPresetsAndItsMarks) {
    add_users(2);
    const int heading = 1 + n_builtin;
    struct Case {
        const char* preset;
        int selected;
    };
    // The part before the colon picks the group and the rest the preset. An empty identifier, or
    // one whose preset does not exist, marks no row at all.
    for (const Case c : {Case{"u:P1", heading + 2}, Case{"u:P0", heading + 1},
                         Case{"b:preset_clean", builtin_row("preset_clean")}, Case{"", -1},
                         Case{"u:Gone", -1}, Case{"b:nope", -1}}) {
        SCOPED_TRACE(c.preset);
        s.preset = c.preset;
        ui::open_presets();
        ASSERT_EQ(static_cast<int>(ui::g_popup.items.size()), heading + 3);
        EXPECT_EQ(ui::g_popup.items[static_cast<std::size_t>(heading)], i18n::T("presets_user"));
        EXPECT_EQ(ui::g_popup.items[static_cast<std::size_t>(heading) + 2], "P1");
        EXPECT_EQ(flagged(ui::g_popup.header), (std::vector<int>{0, heading}));
        EXPECT_EQ(flagged(ui::g_popup.deletable), (std::vector<int>{heading + 1, heading + 2}));
        EXPECT_EQ(ui::g_popup.selected, c.selected);
    }
}

TEST_F(PopupTest, HeadingsStayPutAndAPickGlidesToThePreset) {
    add_users(1);
    s.preset = "b:preset_studio";
    ui::open_presets();
    draw();
    for (const int heading : {0, 1 + n_builtin}) {
        press_row(heading);
        EXPECT_TRUE(ui::g_popup.open);
        EXPECT_EQ(s.preset, "b:preset_studio");
        // Zero means that no save is pending; a heading must not schedule one, whereas the pick
        // below does.
        EXPECT_EQ(ui::g_save_at, 0u);
    }
    // A built-in row has no delete zone: a press at its right end picks it.
    const int clean = builtin_row("preset_clean");
    press_row(clean, true);
    EXPECT_FALSE(ui::g_popup.open);
    EXPECT_EQ(s.preset, "b:preset_clean");
    EXPECT_TRUE(ui::g_glide.running);
    // Row 0 is the heading, so the preset behind a row has index row - 1.
    EXPECT_TRUE(
        fx::same(ui::g_glide.to, fx::presets()[static_cast<std::size_t>(clean) - 1].params));
    EXPECT_GT(ui::g_save_at, 0u);

    // Just left of the delete zone the row is picked, not deleted.
    ui::open_presets();
    draw();
    const gfx::Rect& box = ui::g_popup.box;
    // 36 from the right edge still picks, while the 16 used by press_row() deletes, so the left
    // edge of the zone lies between the two.
    ui::popup_press(box.x + box.w - 36, row_y(n_builtin + 2));
    EXPECT_FALSE(ui::g_popup.open);
    ASSERT_EQ(s.user_presets.size(), 1u);
    EXPECT_EQ(s.preset, "u:P0");
    EXPECT_TRUE(fx::same(ui::g_glide.to, s.user_presets[0].params));
}

TEST_F(PopupTest, PressOutsideOrInTheMarginClosesWithoutAPick) {
    s.preset = "b:preset_studio";
    // 0 presses 5 left of the box, 1 lands in the margin of 4 above the first row, and 2 in the
    // same margin below the last row.
    for (const int where : {0, 1, 2}) {
        SCOPED_TRACE(where);
        ui::open_presets();
        draw();
        const gfx::Rect b = ui::g_popup.box;
        const float x = where == 0 ? b.x - 5 : b.x + 40;
        const float y = where == 0 ? b.y + 20 : where == 1 ? b.y + 2 : b.y + b.h - 2;
        ui::popup_press(x, y);
        EXPECT_FALSE(ui::g_popup.open);
        EXPECT_EQ(s.preset, "b:preset_studio");
        EXPECT_FALSE(ui::g_glide.running);
    }
}

TEST_F(PopupTest, DeletingTheSelectedPresetKeepsTheSound) {
    add_users(2);
    s.preset = "u:P0";
    // Makes the current sound differ from the stored preset, so that reloading any preset during
    // the delete would show up in the comparison with before.
    s.params.modules[3].mix = 0.17f;
    const fx::Params before = s.params;
    ui::open_presets();
    draw();
    ASSERT_EQ(ui::g_popup.selected, n_builtin + 2);
    press_row(n_builtin + 2, true);

    EXPECT_TRUE(ui::g_popup.open);
    ASSERT_EQ(s.user_presets.size(), 1u);
    EXPECT_EQ(s.user_presets[0].name, "P1");
    // The identifier would name a preset that no longer exists, so it is cleared, while the
    // parameters stay as they were.
    EXPECT_EQ(s.preset, "");
    EXPECT_TRUE(fx::same(s.params, before));
    EXPECT_EQ(s.params.modules[3].mix, 0.17f);
    EXPECT_FALSE(ui::g_glide.running);
    EXPECT_GT(ui::g_save_at, 0u);
    // The rebuilt menu marks nothing and still offers the other preset for deleting.
    EXPECT_EQ(ui::g_popup.selected, -1);
    EXPECT_EQ(ui::g_popup.items.back(), "P1");
    // P1 has moved up into the row that P0 held.
    EXPECT_EQ(flagged(ui::g_popup.deletable), std::vector<int>{n_builtin + 2});
}

TEST_F(PopupTest, DeletingTheLastUserPresetRemovesItsHeading) {
    add_users(1);
    s.preset = "b:preset_studio";
    ui::open_presets();
    draw();
    press_row(n_builtin + 2, true);
    EXPECT_TRUE(ui::g_popup.open);
    EXPECT_TRUE(s.user_presets.empty());
    EXPECT_EQ(s.preset, "b:preset_studio");
    // Two rows go at once, the preset and the user heading. The built-in rows come before them, so
    // the marked row keeps its number.
    EXPECT_EQ(static_cast<int>(ui::g_popup.items.size()), 1 + n_builtin);
    EXPECT_EQ(flagged(ui::g_popup.header), std::vector<int>{0});
    EXPECT_TRUE(flagged(ui::g_popup.deletable).empty());
    EXPECT_EQ(ui::g_popup.selected, builtin_row("preset_studio"));
}

TEST_F(PopupTest, WheelScrollsByRowsAndStopsAtBothEnds) {
    add_users(30);
    s.preset = "";
    ui::open_presets();
    draw();
    const int count = static_cast<int>(ui::g_popup.items.size());
    const int rows = ui::g_popup.rows;
    ASSERT_EQ(rows, 25);  // (780 - 54 - 12 - 8) / 28
    ASSERT_GT(count, rows);
    // Notches upward at the top must not be stored up, or the two notches down that follow would
    // not arrive at row 2.
    for (int i = 0; i < 3; ++i) ui::popup_wheel(-1);
    draw();
    EXPECT_EQ(ui::g_popup.scroll, 0);
    ui::popup_wheel(1);
    ui::popup_wheel(1);
    draw();
    EXPECT_EQ(ui::g_popup.scroll, 2);
    for (int i = 0; i < 100; ++i) ui::popup_wheel(1);
    // Checked before the next draw as well, which shows that the wheel itself stops at the end,
    // using the row count from the last draw.
    EXPECT_EQ(ui::g_popup.scroll, count - rows);
    draw();
    EXPECT_EQ(ui::g_popup.scroll, count - rows);
    // One notch back from the end, the bottom row is the one before the last.
    ui::popup_wheel(-1);
    draw();
    // The bottom edge less the margin of 4 and half a row is the centre of the last visible row.
    // With scroll at count - rows - 1 that is row count - 2, and as P29 is row count - 1, the
    // press picks P28.
    ui::popup_press(ui::g_popup.box.x + 40, ui::g_popup.box.y + ui::g_popup.box.h - 4 - 14);
    EXPECT_EQ(s.preset, "u:P28");
}

TEST_F(PopupTest, DeletingKeepsTheScrollPosition) {
    add_users(30);
    s.preset = "";
    ui::open_presets();
    draw();
    for (int i = 0; i < 10; ++i) ui::popup_wheel(1);
    draw();
    ASSERT_EQ(ui::g_popup.scroll, 10);
    press_row(n_builtin + 12, true);  // P10
    EXPECT_EQ(s.user_presets.size(), 29u);
    EXPECT_EQ(s.user_presets[10].name, "P11");
    // An ordinary opening with nothing selected starts at scroll 0, so a value of 10 shows that
    // the rebuilt menu kept the old position.
    EXPECT_EQ(ui::g_popup.scroll, 10);
}

TEST_F(PopupTest, OpeningShowsTheChoiceWithUpToFourRowsAbove) {
    std::vector<std::string> items(40, "row");
    for (const auto& [selected, scroll] :
         {std::pair{-1, 0}, std::pair{0, 0}, std::pair{4, 0}, std::pair{5, 1}, std::pair{12, 8}}) {
        // The scroll is the selected row less 4, but not below 0: row 4 gives 0, row 5 gives 1 and
        // row 12 gives 8. No row is pressed, so the null callback is not called.
        ui::open_popup(ui::L.preset, items, selected, nullptr);
        EXPECT_EQ(ui::g_popup.scroll, scroll) << selected;
    }
    // Near the end the list scrolls no further than its last row allows; the choice still shows.
    add_users(30);
    // P25 is row n_builtin + 27, which would ask for scroll n_builtin + 23. The list has n_builtin
    // + 32 rows and shows 25, so drawing limits the scroll to n_builtin + 7.
    s.preset = "u:P25";
    ui::open_presets();
    draw();
    const int sel = ui::g_popup.selected;
    EXPECT_EQ(ui::g_popup.scroll, static_cast<int>(ui::g_popup.items.size()) - ui::g_popup.rows);
    EXPECT_GE(sel, ui::g_popup.scroll);
    EXPECT_LT(sel, ui::g_popup.scroll + ui::g_popup.rows);
}

TEST_F(PopupTest, PlacementBelowOrAboveItsAnchor) {
    struct Case {
        const char* name;
        gfx::Rect anchor;
        int items;
        float h;
        float box_y, box_h;
        int rows;
    };
    // A box is 28 per row plus 8 and keeps 4 from its anchor. Five rows under the anchor at 600
    // would end at 640 + 148 = 788, past the height of 780, so that box goes above, ending at 596.
    // Twenty rows under the anchor at 500 stay below but are cut to eight: 540 + 232 = 772, and a
    // ninth would end at 800. At least one row is kept, even in a window too small for it.
    const Case cases[] = {
        {"room below", {200, 100, 300, 36}, 5, kH, 140, 148, 5},
        {"at the bottom", {200, 730, 300, 36}, 5, kH, 726 - 148, 148, 5},
        {"long list at the bottom", {200, 730, 300, 36}, 40, kH, 726 - 708, 708, 25},
        {"less room below than the list", {200, 600, 300, 36}, 5, kH, 596 - 148, 148, 5},
        {"just enough below", {200, 560, 300, 36}, 5, kH, 600, 148, 5},
        {"200 units are enough below", {200, 500, 300, 36}, 20, kH, 540, 232, 8},
        {"no room either way", {10, 20, 100, 20}, 5, 60, 44, 36, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::open_popup(c.anchor, std::vector<std::string>(static_cast<std::size_t>(c.items), "a"),
                       -1, nullptr);
        draw(kW, c.h);
        EXPECT_FLOAT_EQ(ui::g_popup.box.y, c.box_y);
        EXPECT_FLOAT_EQ(ui::g_popup.box.h, c.box_h);
        EXPECT_EQ(ui::g_popup.rows, c.rows);
        EXPECT_FLOAT_EQ(ui::g_popup.box.x, c.anchor.x);
        EXPECT_FLOAT_EQ(ui::g_popup.box.w, c.anchor.w);
    }
}

TEST_F(PopupTest, WidthFollowsTheWidestRowWithinItsLimits) {
    const std::string long_text(120, 'W');
    const std::string mid = "A medium preset name";
    // Measured at run time because the width depends on the installed font; the expected widths
    // are built on it.
    const float mid_w = gfx::text_width(mid.c_str(), 14);
    struct Case {
        const char* name;
        gfx::Rect anchor;
        std::string item;
        float w;
        float box_x, box_w;
    };
    // The box is the widest text plus 44, at most 380 unless the anchor is wider, and at most the
    // window less 10 on each side: 300 - 20 = 280. A box that would cross the right margin keeps
    // its width and moves left.
    const Case cases[] = {
        {"text wider than the anchor", {100, 100, 60, 30}, mid, kW, 100, mid_w + 44},
        {"at most 380", {100, 100, 60, 30}, long_text, kW, 100, 380},
        {"a wider anchor wins", {100, 100, 500, 30}, long_text, kW, 100, 500},
        {"never beyond the window", {10, 100, 60, 30}, long_text, 300, 10, 280},
        {"pushed left at the right edge",
         {1100, 100, 60, 30},
         mid,
         kW,
         kW - 10 - (mid_w + 44),
         mid_w + 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::open_popup(c.anchor, {"x", c.item}, -1, nullptr);
        draw(c.w, kH);
        EXPECT_NEAR(ui::g_popup.box.w, c.box_w, 0.01);
        EXPECT_NEAR(ui::g_popup.box.x, c.box_x, 0.01);
    }
    // A deletable row needs room for its cross.
    ui::open_popup({100, 100, 60, 30}, {"x", mid}, -1, nullptr);
    // open_popup() takes no delete flags, so the flag is set after opening and before drawing,
    // where the width is worked out. It adds 28 to the usual 44, hence 72.
    ui::g_popup.deletable[1] = true;
    draw();
    EXPECT_NEAR(ui::g_popup.box.w, mid_w + 72, 0.01);
}

TEST_F(PopupTest, HoverFollowsThePointerAndLightsTheDeleteCross) {
    add_users(2);
    s.preset = "";
    ui::open_presets();
    draw();
    const gfx::Rect b = ui::g_popup.box;
    ui::popup_move(b.x + 40, row_y(3));
    EXPECT_EQ(ui::g_popup.hover, 3);
    ui::popup_move(b.x + 40, b.y + 2);  // the margin above the first row
    EXPECT_EQ(ui::g_popup.hover, -1);
    ui::popup_move(b.x - 3, row_y(3));
    EXPECT_EQ(ui::g_popup.hover, -1);

    const int user = n_builtin + 2;
    const float y = row_y(user);
    ui::popup_move(b.x + 40, y);
    // Cleared after the pointer has reached the row, so the flag reports only the moves that
    // follow.
    ui::g_dirty = false;
    ui::popup_move(b.x + 60, y);
    EXPECT_FALSE(ui::g_dirty) << "same row, same side of the delete zone";
    ui::popup_move(b.x + b.w - 20, y);
    EXPECT_TRUE(ui::g_dirty) << "into the delete zone";
    EXPECT_EQ(ui::g_popup.hover, user);

    // The cross turns into the warning colour over a disc; probed on the disc beside the cross.
    const int px = static_cast<int>(b.x + b.w - 4 - 16), py = static_cast<int>(y) + 7;
    // Drawn while the pointer is still in the delete zone. The second image is taken after moving
    // along the same row, so the hovered row is equal in both and only the cross can differ at the
    // probed pixel.
    Surface lit(kW, kH);
    ui::draw_popup(kW, kH);
    ui::popup_move(b.x + 60, y);
    Surface plain(kW, kH);
    ui::draw_popup(kW, kH);
    EXPECT_NE(lit.px(px, py), plain.px(px, py));
}

TEST_F(PopupTest, DeviceMenuMarksTheFollowedRowForAVanishedDevice) {
    set_devices({{"alsa.speakers", "Speakers"}, {"alsa.phones", "Headphones"}});
    struct Case {
        const char* output;
        int selected;
    };
    // Device i of the list is on row i + 1, below the row for following the system. An unknown
    // identifier marks row 0, but s.output keeps it until a row is picked.
    for (const Case c :
         {Case{"", 0}, Case{"alsa.gone", 0}, Case{"alsa.phones", 2}, Case{"alsa.speakers", 1}}) {
        SCOPED_TRACE(c.output);
        s.output = c.output;
        ui::open_devices();
        ASSERT_EQ(ui::g_popup.items,
                  (std::vector<std::string>{i18n::T("device_follow"), "Speakers", "Headphones"}));
        EXPECT_EQ(ui::g_popup.selected, c.selected);
        EXPECT_EQ(ui::g_popup.anchor.y, ui::L.device.y);
    }
    // The menu at the bottom of the window opens upward.
    s.output = "alsa.gone";
    ui::open_devices();
    draw();
    EXPECT_LT(ui::g_popup.box.y, ui::L.device.y);
    press_row(0);
    // Row 0 was already marked, yet picking it still replaces the vanished device's identifier
    // with the empty one.
    EXPECT_EQ(s.output, "");
    EXPECT_GT(ui::g_save_at, 0u);

    // A pick refers to the list that was shown, even when the engine's list changed meanwhile.
    ui::open_devices();
    draw();
    // The new list has a single device, so looking up row 2 in it could not give the headphones.
    set_devices({{"usb.dac", "DAC"}});
    press_row(2);
    EXPECT_EQ(s.output, "alsa.phones");
}

TEST_F(PopupTest, LanguageMenuMarksAndSwitchesTheLanguage) {
    ui::L.set_language = {500, 300, 220, 34};
    const auto& langs = i18n::languages();
    ASSERT_GT(langs.size(), 2u);
    s.language = "auto";
    ui::open_languages();
    ASSERT_EQ(ui::g_popup.items.size(), langs.size() + 1);
    EXPECT_EQ(ui::g_popup.items[0], i18n::T("language_auto"));
    EXPECT_EQ(ui::g_popup.selected, 0);
    // A language code that is not in the list is marked like the automatic choice.
    s.language = "xx";
    ui::open_languages();
    EXPECT_EQ(ui::g_popup.selected, 0);

    std::size_t de = 0;
    while (de < langs.size() && langs[de].code != "de") ++de;
    // The position is searched for, so the test does not depend on the order of the languages;
    // this stops it before a failed search is used as an index.
    ASSERT_LT(de, langs.size());
    s.language = "en";
    ui::open_languages();
    EXPECT_EQ(ui::g_popup.items[de + 1], langs[de].name);
    // The callback takes the row number, so calling it directly needs neither a draw nor a pointer
    // position.
    ui::g_popup.on_pick(static_cast<int>(de) + 1);
    EXPECT_EQ(s.language, "de");
    EXPECT_EQ(i18n::effective_language(), "de");
    EXPECT_STRNE(i18n::T("language_auto"), "Automatic");
    EXPECT_GT(ui::g_save_at, 0u);

    ui::open_languages();
    EXPECT_EQ(ui::g_popup.selected, static_cast<int>(de) + 1);
    ui::g_popup.on_pick(0);
    EXPECT_EQ(s.language, "auto");
}

}  // namespace
