// The save dialog: its proposal, what typing accepts and refuses, saving into the settings record,
// and its drawing probed in real cairo surfaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "theme/theme.h"
#include "ui/internal/input.h"
#include "ui/internal/panels.h"
#include "ui/internal/presets.h"
#include "ui/ui.h"

namespace {

// Drives the save dialog as a user would: open_save proposes a name, on_text and on_key edit it,
// and Enter, commit_save or a mouse press ends it. Results are read from ui::g_save, from the
// settings record s and from the flags g_dirty and g_save_at. The field and button rectangles in
// g_save come from draw_save, so a test that presses a button or probes pixels makes a Surface and
// draws first. The later tests compare pixels with the theme's colours.
class SaveDialogTest : public OverlayTest {
  protected:
    // Goes straight into the list, past the dialog's checks for duplicates and for a full list.
    // The mix of module 0 serves as a mark to tell presets apart afterwards.
    void add_user(const std::string& name, float mix = 0.5f) {
        UserPreset u{name, fx::standard_params()};
        u.params.modules[0].mix = mix;
        s.user_presets.push_back(u);
    }
    // Fills the list to its limit with P0, P1 and so on. The number in a name equals its index,
    // which AFullListTakesOnlyExistingNames relies on for P42.
    void fill_list() {
        // Appended: "P" + std::to_string(i) trips GCC 12's false -Wrestrict (bug 105329).
        for (int i = 0; i < settings::kMaxUserPresets; ++i) {
            std::string name = "P";
            name += std::to_string(i);
            add_user(name);
        }
    }
    // One call is one piece, the unit that on_text takes or refuses as a whole.
    void type(const std::string& piece) { ui::on_text(piece.c_str()); }
};

std::size_t code_points(const std::string& s) {
    // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): 4B C3 A4 gives 2.
    // The count is only meaningful for valid UTF-8.
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF, nothing cut off.
bool valid_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The number of continuation bytes that the lead byte announces: 0xC3 gives 1, 0xE2 gives
        // 2, 0xF0 gives 3. A stray continuation byte or 0xFF gives -1.
        const int n = b < 0x80         ? 0
                      : (b >> 5) == 6  ? 1
                      : (b >> 4) == 14 ? 2
                      : (b >> 3) == 30 ? 3
                                       : -1;
        // i + n is the index of the sequence's last byte. For "\xE2\x82" n is 2 and the size is 2,
        // so the cut-off sequence is refused before the loop below could read past the end.
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
        // Keeps the payload bits of the lead byte: 5, 4 or 3 of them for n = 1, 2 or 3. C3 A9
        // starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
        for (int k = 1; k <= n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // The smallest code point that needs each length. C0 AF decodes to 0x2F, which is below
        // 0x80 and so overlong; ED A0 80 decodes to the surrogate 0xD800.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

// The largest difference in red, green or blue. The shifts stop at 16, so alpha is left out:
// 0xff102030 and 0x00102533 are 5 apart.
int channel_distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                 static_cast<int>((b >> shift) & 0xff)));
    return d;
}

// A selected user preset proposes its own name, ready to be overwritten. Otherwise the lowest free
// number is taken, whatever the order of the list: 1, 3 and 2 in use give 4, while 2 alone gives
// 1.
TEST_F(SaveDialogTest, OpeningProposesAName) {
    struct Case {
        const char* name;
        std::vector<std::string> users;
        std::string preset;
        std::string proposal;
    };
    const Case cases[] = {
        {"built-in selected", {}, "b:preset_studio", "My setting 1"},
        {"first numbers taken",
         {"My setting 1", "My setting 3", "My setting 2", "Other"},
         "b:preset_clean",
         "My setting 4"},
        {"no named preset", {"My setting 2"}, "", "My setting 1"},
        {"user preset selected", {"Käse", "Brot"}, "u:Brot", "Brot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.user_presets.clear();
        for (const std::string& u : c.users) add_user(u);
        s.preset = c.preset;
        // Opened only so that the check below can show that open_save closes it.
        ui::open_popup({20, 20, 100, 20}, {"one"}, 0, nullptr);
        // Cleared after the popup call, so that a set flag can only come from open_save.
        ui::g_dirty = false;
        ui::open_save();
        EXPECT_TRUE(ui::g_save.open);
        EXPECT_FALSE(ui::g_popup.open);
        EXPECT_TRUE(ui::g_dirty);
        EXPECT_EQ(ui::g_save.name, c.proposal);
        EXPECT_TRUE(ui::g_save.all_selected);
    }
}

// The numbers end at 999, and there is no My setting 1000. add_user lets the list grow past the
// dialog's own limit to get here.
TEST_F(SaveDialogTest, AllNumbersTakenLeavesTheFieldEmpty) {
    for (int i = 1; i <= 999; ++i) add_user("My setting " + std::to_string(i));
    ui::open_save();
    EXPECT_EQ(ui::g_save.name, "");
}

TEST_F(SaveDialogTest, TypingAcceptsOrRefusesWholePieces) {
    // 16 and 15 code points: each is short enough to pass as one piece, and together they leave a
    // single place free of the 32.
    const std::string thirty_one(31, 'a'), half(16, 'a'), rest(15, 'a');
    std::string euros;  // 22 code points in 66 bytes
    // 22 code points would pass the limit of 30 for a piece, so only the byte limit can refuse
    // this one.
    for (int i = 0; i < 22; ++i) euros += "\xE2\x82\xAC";
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::string expect;
    };
    // Each case starts with the proposal selected, so its first piece replaces it even when that
    // piece is refused. The zero width joiner inside an emoji is kept although the zero width
    // space is not. In the case with "bc", 31 + 2 would make 33, so not even the b goes in.
    const Case cases[] = {
        {"first piece replaces the proposal", {"K", "\xC3\xA4", "se"}, "K\xC3\xA4se"},
        {"a refused piece still drops the proposal", {"\t"}, ""},
        {"tab, line break and CR", {"a", "\t", "\n", "\r", "b"}, "ab"},
        {"zero width space and direction override",
         {"a", "\xE2\x80\x8B", "\xE2\x80\xAE", "b"},
         "ab"},
        {"single blank accepted, two refused", {"a", " ", "  ", "b"}, "a b"},
        {"blank runs and no-break space", {"a", "\xC2\xA0", "b"}, "ab"},
        {"invalid UTF-8",
         {"a", "\xFF", "\xC3(", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF", "b"},
         "ab"},
        {"joined emoji and right-to-left script",
         {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", " ", "\xD7\xA9\xD7\x9C"},
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xD7\xA9\xD7\x9C"},
        {"32 code points, then nothing more",
         {half, rest, "\xE2\x82\xAC", "b"},
         thirty_one + "\xE2\x82\xAC"},
        {"a paste that would pass 32 goes as a whole", {half, rest, "bc"}, thirty_one},
        {"more than 64 bytes", {euros}, ""},
        {"longer than 30 code points in one piece", {std::string(31, 'z')}, ""},
        {"exactly 30 in one piece", {std::string(30, 'z')}, std::string(30, 'z')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::open_save();
        // Without a proposal in the field, the cases about replacing it would prove nothing.
        ASSERT_FALSE(ui::g_save.name.empty());
        for (const std::string& p : c.pieces) type(p);
        EXPECT_EQ(ui::g_save.name, c.expect);
        EXPECT_FALSE(ui::g_save.all_selected);
        EXPECT_LE(code_points(ui::g_save.name), 32u);
    }
}

// While the dialog is closed, neither text nor a null pointer changes the name or asks for a
// repaint.
TEST_F(SaveDialogTest, TypingWhileClosedDoesNothing) {
    ui::g_dirty = false;
    type("abc");
    ui::on_text(nullptr);
    EXPECT_EQ(ui::g_save.name, "");
    EXPECT_FALSE(ui::g_dirty);
}

TEST_F(SaveDialogTest, TenThousandCharactersLeaveAUsableDialog) {
    // The checker is tested first, since the assertions on the dialog's name are worth no more
    // than valid_utf8 itself.
    ASSERT_TRUE(valid_utf8("a\xC3\xA9\xF0\x9F\x98\x80"));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        ASSERT_FALSE(valid_utf8(bad)) << bad;
    ui::open_save();
    for (int i = 0; i < 10000; ++i) {
        // Each round of seven offers five valid characters of 1, 2, 3, 4 and 2 bytes and two
        // pieces that are refused. Six rounds give 30 code points and the next two pieces make it
        // 32. The name then holds 75 bytes, so the 64 byte limit applies to a piece and not to the
        // name.
        const std::size_t at = static_cast<std::size_t>(i) % 7;
        static const char* kPieces[] = {"a",        "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                        "\xD7\xA9", "\x01",     "\xFF"};
        type(kPieces[at]);
    }
    EXPECT_EQ(code_points(ui::g_save.name), 32u);
    EXPECT_TRUE(valid_utf8(ui::g_save.name));
    // Backspace has to take whole code points. The five removed here are 2, 1, 2, 4 and 3 bytes
    // long, so removing single bytes would leave a broken sequence.
    for (int i = 0; i < 5; ++i) ui::on_key(ui::Key::Backspace);
    EXPECT_EQ(code_points(ui::g_save.name), 27u);
    EXPECT_TRUE(valid_utf8(ui::g_save.name));
    type("!");
    EXPECT_EQ(code_points(ui::g_save.name), 28u);
    // The name stays readable in g_save after the dialog closes, which the last comparison uses.
    ui::on_key(ui::Key::Enter);
    EXPECT_FALSE(ui::g_save.open);
    ASSERT_EQ(s.user_presets.size(), 1u);
    EXPECT_EQ(s.user_presets[0].name, ui::g_save.name);
}

TEST_F(SaveDialogTest, EnterSavesANewPreset) {
    // Changed from the standard so that the comparison below shows the current parameters were
    // stored.
    s.params.modules[2].mix = 0.8f;
    add_user("Old");
    ui::open_save();
    type("Neu");
    // Zero means that no save is pending, so a value above it shows that Enter scheduled one.
    ui::g_save_at = 0;
    ui::on_key(ui::Key::Enter);
    EXPECT_FALSE(ui::g_save.open);
    ASSERT_EQ(s.user_presets.size(), 2u);
    EXPECT_EQ(s.user_presets[0].name, "Old");
    // A new name is appended and then selected; "u:" marks a user preset and "b:" a built-in one.
    EXPECT_EQ(s.user_presets[1].name, "Neu");
    EXPECT_TRUE(fx::same(s.user_presets[1].params, s.params));
    EXPECT_EQ(s.preset, "u:Neu");
    EXPECT_GT(ui::g_save_at, 0u);
    EXPECT_EQ(ui::preset_label(), "Neu");
}

TEST_F(SaveDialogTest, EscapeAndCancelStoreNothing) {
    // Way 0 is Escape, 1 the cancel button and 2 a press beside the box.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        s.user_presets.clear();
        s.preset = "b:preset_studio";
        ui::open_save();
        type("Name");
        Surface sf(kW, kH);
        // Places the box and its buttons, which the presses below are aimed at or beside.
        ui::draw_save(kW, kH);
        if (way == 0) {
            ui::on_key(ui::Key::Escape);
        } else if (way == 1) {
            const gfx::Rect& b = ui::g_save.cancel_button;
            ui::on_mouse_down(b.x + b.w / 2, b.y + b.h / 2);
        } else {
            ui::on_mouse_down(5, 5);  // outside the box
        }
        EXPECT_FALSE(ui::g_save.open);
        EXPECT_TRUE(s.user_presets.empty());
        EXPECT_EQ(s.preset, "b:preset_studio");
        // Not reset inside the loop, so a save scheduled by an earlier way would show here too.
        EXPECT_EQ(ui::g_save_at, 0u);
    }
}

TEST_F(SaveDialogTest, PressesInsideTheBoxKeepItOpenAndTheSaveButtonSaves) {
    ui::open_save();
    Surface sf(kW, kH);
    ui::draw_save(kW, kH);
    // Copies, so the targets stay the same whatever the presses do to g_save.
    const gfx::Rect f = ui::g_save.field, b = ui::g_save.box, sb = ui::g_save.save_button;
    ui::on_mouse_down(f.x + 5, f.y + 5);
    // Five pixels in from the left edge lies beside the field, which starts at 24, so this press
    // hits the bare box.
    ui::on_mouse_down(b.x + 5, b.y + b.h / 2);
    EXPECT_TRUE(ui::g_save.open);
    EXPECT_TRUE(s.user_presets.empty());
    ui::on_mouse_down(sb.x + sb.w / 2, sb.y + sb.h / 2);
    EXPECT_FALSE(ui::g_save.open);
    ASSERT_EQ(s.user_presets.size(), 1u);
    EXPECT_EQ(s.user_presets[0].name, "My setting 1");
}

TEST_F(SaveDialogTest, AnExistingNameIsReplacedInPlace) {
    add_user("A", 0.1f);
    add_user("B", 0.2f);
    add_user("C", 0.3f);
    s.params.modules[0].mix = 0.9f;
    // Makes open_save propose "B", so that committing at once meets an existing name.
    s.preset = "u:B";
    ui::open_save();
    ui::commit_save();  // the proposal is the selected preset
    ASSERT_EQ(s.user_presets.size(), 3u);
    EXPECT_EQ(s.user_presets[1].name, "B");
    // Index 1 keeps its place and takes the new 0.9, while its neighbours keep their own marks.
    EXPECT_FLOAT_EQ(s.user_presets[1].params.modules[0].mix, 0.9f);
    EXPECT_FLOAT_EQ(s.user_presets[0].params.modules[0].mix, 0.1f);
    EXPECT_FLOAT_EQ(s.user_presets[2].params.modules[0].mix, 0.3f);
    EXPECT_EQ(s.preset, "u:B");
}

TEST_F(SaveDialogTest, AFullListTakesOnlyExistingNames) {
    fill_list();
    s.params.modules[0].mix = 0.7f;
    ui::open_save();
    type("New one");
    ui::on_key(ui::Key::Enter);
    EXPECT_TRUE(ui::g_save.open) << "the user can still change the name";
    EXPECT_EQ(s.user_presets.size(), 100u);
    EXPECT_EQ(s.preset, "b:preset_studio");

    // Typing has ended the selection, so the seven characters of "New one" must be removed one by
    // one or "P42" would be added behind them.
    for (int i = 0; i < 7; ++i) ui::on_key(ui::Key::Backspace);
    type("P42");
    ui::on_key(ui::Key::Enter);
    EXPECT_FALSE(ui::g_save.open);
    EXPECT_EQ(s.user_presets.size(), 100u);
    EXPECT_FLOAT_EQ(s.user_presets[42].params.modules[0].mix, 0.7f);
    EXPECT_EQ(s.preset, "u:P42");
}

TEST_F(SaveDialogTest, TheNameIsCleanedBeforeSaving) {
    struct Case {
        std::string typed;
        std::string stored;  // empty: nothing saved, the dialog stays open
    };
    // Runs of blanks and tabs become one blank and the ends are trimmed. Invisible characters
    // vanish without leaving a blank, so "a" and "b" join up. A name with nothing left counts as
    // empty and is not saved.
    const Case cases[] = {
        {"  K\xC3\xA4se \t  Brot  ", "K\xC3\xA4se Brot"},
        {"a\xE2\x80\x8B"
         "b\xE2\x80\xAE",
         "ab"},
        {"   ", ""},
        {"\t\x01\xC2\xA0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        s.user_presets.clear();
        s.preset = "b:preset_studio";
        ui::open_save();
        ui::g_save.name = c.typed;  // as if it had got past typing
        ui::commit_save();
        if (c.stored.empty()) {
            EXPECT_TRUE(ui::g_save.open);
            EXPECT_TRUE(s.user_presets.empty());
            EXPECT_EQ(s.preset, "b:preset_studio");
        } else {
            EXPECT_FALSE(ui::g_save.open);
            ASSERT_EQ(s.user_presets.size(), 1u);
            EXPECT_EQ(s.user_presets[0].name, c.stored);
            EXPECT_EQ(s.preset, "u:" + c.stored);
        }
    }
}

// Drawing.

TEST_F(SaveDialogTest, TheBoxSitsInTheMiddleWithItsParts) {
    ui::open_save();
    Surface sf(kW, kH);
    ui::draw_save(kW, kH);
    const gfx::Rect b = ui::g_save.box, f = ui::g_save.field;
    EXPECT_FLOAT_EQ(b.w, 460);
    EXPECT_FLOAT_EQ(b.h, 206);
    EXPECT_FLOAT_EQ(b.x, (kW - 460) / 2.0f);
    EXPECT_FLOAT_EQ(b.y, (kH - 206) / 2.0f);
    EXPECT_FLOAT_EQ(f.x, b.x + 24);
    EXPECT_FLOAT_EQ(f.y, b.y + 76);
    // 460 less a margin of 24 on both sides.
    EXPECT_FLOAT_EQ(f.w, 412);
    const gfx::Rect sb = ui::g_save.save_button, cb = ui::g_save.cancel_button;
    EXPECT_FLOAT_EQ(sb.x + sb.w, b.x + b.w - 24);
    // A button 36 high that starts 56 above the lower edge leaves 20 below it.
    EXPECT_FLOAT_EQ(sb.y, b.y + b.h - 56);
    EXPECT_FLOAT_EQ(cb.x + cb.w, sb.x - 10);
    EXPECT_FLOAT_EQ(cb.h, 36);

    const auto& c = theme::colors();
    // The view is dimmed everywhere, the field filled.
    EXPECT_EQ(sf.px(3, 3), 0xb0000000u);
    EXPECT_EQ(sf.px(kW - 3, kH - 3), 0xb0000000u);
    EXPECT_LE(
        channel_distance(sf.px(static_cast<int>(f.x + f.w / 2), static_cast<int>(f.y + 3)), c[24]),
        2);
    // The save button in the accent colour, its text white.
    EXPECT_LT(channel_distance(sf.px(static_cast<int>(sb.x + 4), static_cast<int>(sb.y + 18)),
                               theme::mix(c[3], c[9], 0.85f)),
              40);
}

// The columns of the field's middle row that change when the caret is switched on.
std::vector<int> caret_columns(int kW, int kH) {
    // Comes from an earlier draw, so the caller must have drawn the dialog at the same size.
    const gfx::Rect f = ui::g_save.field;
    const int y = static_cast<int>(f.y + f.h / 2);
    ui::g_caret_on = false;
    // Each state is drawn right after its own surface is made, because drawing goes to the newest
    // one. Both surfaces stay alive for the comparison.
    Surface off(kW, kH);
    ui::draw_save(kW, kH);
    ui::g_caret_on = true;
    Surface on(kW, kH);
    ui::draw_save(kW, kH);
    std::vector<int> cols;
    // The text is the same in both pictures, so a differing pixel belongs to the caret.
    for (int x = static_cast<int>(f.x); x < static_cast<int>(f.x + f.w); ++x)
        if (on.px(x, y) != off.px(x, y)) cols.push_back(x);
    return cols;
}

TEST_F(SaveDialogTest, TheCaretStandsAfterTheText) {
    ui::open_save();
    type("Abc");
    {
        Surface sf(kW, kH);
        // The picture is thrown away; the draw is needed for the field rectangle.
        ui::draw_save(kW, kH);
    }
    const gfx::Rect f = ui::g_save.field;
    const std::vector<int> cols = caret_columns(kW, kH);
    ASSERT_FALSE(cols.empty());
    EXPECT_LE(cols.back() - cols.front(), 2) << "one thin line";
    // The text starts 12 pixels inside the field and is set in size 14; the caret follows one
    // pixel after it.
    const float x = f.x + 12 + gfx::text_width("Abc", 14) + 1;
    EXPECT_NEAR(cols.front(), x, 1.5);

    // A long name keeps its end, and the caret, inside the field.
    ui::g_save.name.clear();
    // Typed one by one, since 32 characters in one piece would be refused.
    for (int i = 0; i < 32; ++i) type("W");
    const std::vector<int> long_cols = caret_columns(kW, kH);
    ASSERT_FALSE(long_cols.empty());
    // Keeps the caret clear of the field's right end, where the counter is shown.
    EXPECT_LT(long_cols.back(), f.x + f.w - 50);
    EXPECT_GT(long_cols.front(), x);
}

TEST_F(SaveDialogTest, TheProposalIsShownSelected) {
    ui::open_save();
    ui::g_caret_on = false;
    Surface selected(kW, kH);
    ui::draw_save(kW, kH);
    const gfx::Rect f = ui::g_save.field;
    // Two pixels before the text begins, so the sample meets the highlight and no glyph.
    const int x = static_cast<int>(f.x + 10), y = static_cast<int>(f.y + f.h / 2);
    const auto& c = theme::colors();
    EXPECT_GT(channel_distance(selected.px(x, y), c[24]), 20);
    EXPECT_LE(channel_distance(selected.px(x, y), theme::mix(c[24], c[9], 0.35f)), 3);

    type("x");
    Surface plain(kW, kH);
    ui::draw_save(kW, kH);
    // Typing has replaced the proposal, so the same spot is back to the plain field colour.
    EXPECT_LE(channel_distance(plain.px(x, y), c[24]), 2);
}

TEST_F(SaveDialogTest, NotesCounterAndUnavailableSave) {
    const auto& c = theme::colors();
    struct Case {
        const char* name;
        bool full;
        std::string text;
        bool note, unavailable, hint;
    };
    // The note appears for an existing name and for a new one that no longer fits. Save is
    // unavailable for an empty name and for a new one in a full list. The counter shows at 32 code
    // points but not at 31.
    const Case cases[] = {
        {"new name", false, "Fresh", false, false, false},
        {"empty name", false, "", false, true, false},
        {"existing name", false, "P1", true, false, false},
        {"full list, new name", true, "Fresh", true, true, false},
        {"full list, existing name", true, "P7", true, false, false},
        {"32 code points", false, std::string(32, 'i'), false, false, true},
        {"31 code points", false, std::string(31, 'i'), false, false, false},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        s.user_presets.clear();
        if (cs.full)
            fill_list();
        else
            add_user("P1");
        ui::open_save();
        // Set directly, because typing could neither leave the field empty this simply nor take 32
        // characters at once.
        ui::g_save.name = cs.text;
        ui::g_save.all_selected = false;
        Surface sf(kW, kH);
        ui::draw_save(kW, kH);
        const gfx::Rect b = ui::g_save.box, f = ui::g_save.field, sb = ui::g_save.save_button;
        // Counts the pixels close to c[25], the colour of the note and the counter.
        auto hint_pixels = [&](float x0, float y0, float x1, float y1) {
            int n = 0;
            for (int y = static_cast<int>(y0); y < static_cast<int>(y1); ++y)
                for (int x = static_cast<int>(x0); x < static_cast<int>(x1); ++x)
                    n += channel_distance(sf.px(x, y), c[25]) < 40;
            return n;
        };
        // The strip between the field and the buttons, 118 to 150 below the top of a box of
        // standard height.
        const int note_px = hint_pixels(b.x + 24, b.y + 118, b.x + b.w - 24, sb.y);
        if (cs.note)
            EXPECT_GT(note_px, 10);
        else
            EXPECT_EQ(note_px, 0);
        // The right end of the field, inset by a few pixels to keep its border out of the count.
        const int counter_px = hint_pixels(f.x + f.w - 60, f.y + 4, f.x + f.w - 6, f.y + f.h - 4);
        if (cs.hint)
            EXPECT_GT(counter_px, 5);
        else
            EXPECT_EQ(counter_px, 0);
        const std::uint32_t bg = sf.px(static_cast<int>(sb.x + 4), static_cast<int>(sb.y + 18));
        // One comparison covers both directions: c[21] must be there when Save is unavailable and
        // absent otherwise.
        EXPECT_EQ(channel_distance(bg, c[21]) <= 2, cs.unavailable);
        EXPECT_FLOAT_EQ(b.h, 206) << "a one-line note fits the standard height";
    }
}

TEST_F(SaveDialogTest, ALongNoteMakesTheBoxTaller) {
    i18n::set_language("ta");
    fill_list();
    ui::open_save();
    ui::g_save.name = "Fresh";
    Surface sf(kW, kH);
    ui::draw_save(kW, kH);
    // The note wraps at the box width less both margins, 412 pixels.
    const float nh = gfx::wrapped_height(i18n::T("preset_full"), 12, 460 - 48);
    // The standard height has room for a note 20 high, and only the excess is added: a note of 34
    // would give 220. The buttons hang from the lower edge and move down with it.
    EXPECT_FLOAT_EQ(ui::g_save.box.h, 206 + std::max(0.0f, nh - 20));
    EXPECT_FLOAT_EQ(ui::g_save.save_button.y, ui::g_save.box.y + ui::g_save.box.h - 56);
}

}  // namespace
