// The overlay layer drawn into real cairo surfaces: what is present in which view, the fader caps,
// the status note with its click area, the value bubble, and the crash note with its mail link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/crash_handler.h"
#include "support/logger.h"
#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "theme/theme.h"
#include "ui/internal/crash_mail.h"
#include "ui/internal/panels.h"
#include "ui/ui.h"

namespace {

// Extent of the painted pixels along row y, within [x0, x1); {-1, -1} when none.
std::pair<int, int> painted_span(Surface& sf, int y, int x0, int x1) {
    // Unpainted pixels between the two ends do not split the span. Both ends are inclusive, so a
    // width is last - first + 1.
    int first = -1, last = -1;
    for (int x = x0; x < x1; ++x) {
        if (sf.alpha(x, y) == 0) continue;
        if (first < 0) first = x;
        last = x;
    }
    return {first, last};
}

// Turns %XX back into one byte and copies the rest, a plus sign included. A percent sign with
// fewer than two characters after it is copied as it is; two characters that do not start with a
// hex digit make std::stoi throw.
std::string url_decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The decoded value of one query field of a mailto link.
std::string field(const std::string& link, const std::string& name) {
    std::size_t at = link.find("?" + name + "=");
    if (at == std::string::npos) at = link.find("&" + name + "=");
    if (at == std::string::npos) return {};
    // Skips the separator, the name and the equals sign: "?body=" found at 10 gives 10 + 4 + 2 =
    // 16.
    const std::size_t start = at + name.size() + 2;
    const std::size_t end = link.find('&', start);
    // The field is cut out before it is decoded, so an encoded ampersand (%26) inside the value
    // cannot end it early.
    return url_decode(link.substr(start, end == std::string::npos ? end : end - start));
}

// Height of a cap's centre for position p from 0 (bottom) to 1 (top). Since y grows downwards, the
// travel is subtracted: with the bottom at 500 and the top at 300, p = 0.25 gives 450.
float cap_y(float p) {
    return ui::L.fader_bottom - p * (ui::L.fader_bottom - ui::L.fader_top);
}

}  // namespace

// Checks that the return value of draw_overlay agrees with the pixels: true goes with some paint,
// false with an untouched surface.
TEST_F(OverlayTest, OnlyWhatIsPresentStartsADrawing) {
    struct Case {
        const char* name;
        bool compact, collapsed;
        int state, drag;
        bool crash, popup, expect;
    };
    // Drag code 103 is the first module's fader. It raises no bubble in the compact or collapsed
    // view, so those rows expect nothing; in the expanded view the fader caps alone are enough for
    // a drawing.
    const Case cases[] = {
        {"collapsed, nothing open", false, true, 1, 0, false, false, false},
        {"compact, nothing open", true, false, 1, 0, false, false, false},
        {"compact, crash note waits", true, false, 1, 0, true, false, false},
        {"compact, no bubble", true, false, 1, 103, false, false, false},
        {"collapsed, no bubble", false, true, 1, 103, false, false, false},
        {"collapsed, status note", false, true, 0, 0, false, false, true},
        {"collapsed, crash note", false, true, 1, 0, true, false, true},
        {"compact, popup", true, false, 1, 0, false, true, true},
        {"expanded, caps only", false, false, 1, 0, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.compact = c.compact;
        s.collapsed = c.collapsed;
        const int h = c.compact ? 132 : c.collapsed ? 330 : kH;
        const int w = c.compact ? 420 : kW;
        ui::layout_full(kW, c.collapsed ? 330 : kH);
        ui::g_status.state = c.state;
        ui::g_drag = c.drag;
        // The cases share one fixture, so the crash note and the popup of the row before are
        // cleared before this row opens its own.
        ui::g_crash = ui::CrashNote{};
        if (c.crash) ui::set_crash_report("report");
        ui::close_popup();
        if (c.popup) ui::open_popup({20, 20, 100, 20}, {"one", "two"}, 0, nullptr);
        // draw_overlay is given a size but no target; it paints into the surface made last, so the
        // surface has to exist before the call.
        Surface sf(w, h);
        EXPECT_EQ(ui::draw_overlay(w, h), c.expect);
        if (c.expect)
            EXPECT_GT(sf.painted(), 0);
        else
            EXPECT_EQ(sf.painted(), 0);
    }
}

TEST_F(OverlayTest, CapsSitAtTheFaderPositions) {
    // Spreads the eight module faders over the whole travel, from 0/7 = 0 at the bottom to 7/7 = 1
    // at the top, so both ends are covered.
    for (int i = 0; i < fx::kModuleCount; ++i) s.params.modules[i].mix = i / 7.0f;
    s.params.output_db = 0;  // position 30 / 36
    s.params.amount = 0.25f;
    Surface sf(kW, kH);
    ASSERT_TRUE(ui::draw_overlay(kW, kH));

    struct Cap {
        float x, p;
    };
    std::vector<Cap> caps;
    for (int i = 0; i < fx::kModuleCount; ++i) caps.push_back({ui::L.strip[i].fader_x, i / 7.0f});
    // Strip 8 follows the module strips and has two faders: the output level at fader_x and the
    // amount at fader2_x.
    caps.push_back({ui::L.strip[8].fader_x, 30.0f / 36});
    caps.push_back({ui::L.strip[8].fader2_x, 0.25f});
    for (std::size_t k = 0; k < caps.size(); ++k) {
        SCOPED_TRACE(k);
        const int x = static_cast<int>(caps[k].x);
        const int y = static_cast<int>(cap_y(caps[k].p));
        EXPECT_EQ(sf.alpha(x, y), 255);
        // The two distances differ because the shadow reaches further down than the cap reaches
        // up.
        EXPECT_EQ(sf.alpha(x, y - 16), 0);  // above the cap
        EXPECT_EQ(sf.alpha(x, y + 18), 0);  // below it and its shadow
    }
    // Between two module strips nothing is drawn.
    const int gap = static_cast<int>(ui::L.strip[0].body.x + ui::L.strip[0].body.w + 4);
    for (int y = static_cast<int>(ui::L.fader_top); y < static_cast<int>(ui::L.fader_bottom); ++y)
        ASSERT_EQ(sf.alpha(gap, y), 0) << y;
}

TEST_F(OverlayTest, TheHoveredFaderCapAloneIsLit) {
    // Fader codes and where their caps stand: eight module faders, level, amount.
    struct Cap {
        int code;
        float x, p;
    };
    std::vector<Cap> caps;
    // Codes go up in steps of 5 per strip, with the fader at offset 3: module 3 has 103 + 15 =
    // 118. Strip 8 starts at 140, which gives 143 for the level and 144 for the amount.
    for (int i = 0; i < fx::kModuleCount; ++i)
        caps.push_back({103 + 5 * i, ui::L.strip[i].fader_x, s.params.modules[i].mix});
    // Maps decibels to a position from 0 to 1: -30 gives 0, 0 gives 30/36 and 6 gives 1.
    caps.push_back({143, ui::L.strip[8].fader_x, (s.params.output_db + 30) / 36});
    caps.push_back({144, ui::L.strip[8].fader2_x, s.params.amount});
    // Near the top of a cap, where the gradient starts.
    auto probe = [](Surface& sf, const Cap& c) {
        return sf.px(static_cast<int>(c.x) - 8, static_cast<int>(cap_y(c.p)) - 9);
    };
    // The reference picture, drawn while the fixture's hover and drag codes are still 0. It stays
    // alive beside the later surfaces so that the same pixel can be compared in both.
    Surface plain(kW, kH);
    ui::draw_overlay(kW, kH);
    for (const int code : {103, 118, 143, 144}) {
        for (const bool drag : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (drag ? " dragged" : " hovered"));
            // One of the two codes is set and the other cleared, so that hovering and dragging
            // each have to light the cap without help from the other.
            ui::g_hover = drag ? 0 : code;
            ui::g_drag = drag ? code : 0;
            Surface lit(kW, kH);
            ui::draw_overlay(kW, kH);
            for (const Cap& c : caps) {
                if (c.code == code)
                    EXPECT_NE(probe(plain, c), probe(lit, c)) << c.code;
                else
                    EXPECT_EQ(probe(plain, c), probe(lit, c)) << c.code;
            }
        }
    }
}

TEST_F(OverlayTest, StatusNoteFollowsTheEngineState) {
    struct Case {
        int state;
        bool active, snap, select, setup, permission;
        const char* key;  // null: no note
        bool clickable;
    };
    // Rows with several flags set fix the order of precedence. Engine states 0 and 3 win over the
    // flags set beside them, then come snap, select output and setup. Select output also needs the
    // active switch: with it off, the setup hint shows instead, or no note when that flag is off
    // too.
    const Case cases[] = {
        {0, true, true, true, true, true, "status_connecting", false},
        {2, true, false, false, false, false, "status_no_server", false},
        {3, true, true, false, false, false, "status_other_instance", false},
        {1, true, true, true, true, false, "status_snap_no_sink", true},
        {1, true, false, true, true, true, "status_select_output", false},
        {1, false, false, true, true, false, "status_setup_needed", true},
        {1, true, false, false, false, true, "status_permission_needed", true},
        {1, false, false, true, false, false, nullptr, false},
        {1, true, false, false, false, false, nullptr, false},
    };
    const gfx::Rect& panel = ui::L.scope_panel;
    const int cy = static_cast<int>(panel.y + panel.h / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? c.key : "no note");
        s.active = c.active;
        ui::g_status.state = c.state;
        ui::g_status.snap_no_sink = c.snap;
        ui::g_status.select_output = c.select;
        ui::g_status.setup_needed = c.setup;
        ui::g_status.permission_needed = c.permission;
        ui::g_note_click = {1, 1, 1, 1};  // a leftover from an earlier note
        Surface sf(kW, kH);
        // True even in the rows without a note, because the expanded view still draws its fader
        // caps. The presence of the note is therefore checked separately.
        ASSERT_TRUE(ui::draw_overlay(kW, kH));
        EXPECT_EQ(ui::status_note_present(), c.key != nullptr);
        EXPECT_EQ(ui::g_note_click.w > 0, c.clickable);
        const auto span =
            painted_span(sf, cy, static_cast<int>(panel.x), static_cast<int>(panel.x + panel.w));
        if (c.key == nullptr) {
            EXPECT_EQ(span.first, -1);
            continue;
        }
        // The note's width tells which text it carries; it is centred in the panel.
        const float nw = std::min(gfx::text_width(i18n::T(c.key), 14) + 40, panel.w - 40);
        // The width is the text plus 40, limited to the panel's width less 40: a text of 200 gives
        // 240, but 210 in a panel of 250. The tolerance allows for partly covered pixels at the
        // edges.
        EXPECT_NEAR(span.second - span.first + 1, nw, 1.5);
        // The extra 1 turns the last pixel into its right edge: pixels 100 to 139 cover 100 to
        // 140, with the centre at 120.
        EXPECT_NEAR((span.first + span.second + 1) / 2.0, panel.x + panel.w / 2, 1.5);
        if (c.clickable) {
            EXPECT_NEAR(ui::g_note_click.w, nw, 0.01);
            EXPECT_NEAR(ui::g_note_click.x + ui::g_note_click.w / 2, panel.x + panel.w / 2, 0.01);
            EXPECT_NEAR(ui::g_note_click.y + ui::g_note_click.h / 2, panel.y + panel.h / 2, 0.01);
        }
    }
}

TEST_F(OverlayTest, NoteClickAreaGoesWithTheNote) {
    ui::g_status.setup_needed = true;
    {
        Surface sf(kW, kH);
        ui::draw_overlay(kW, kH);
    }
    ASSERT_GT(ui::g_note_click.w, 0);
    // The note is gone and nothing else is drawn in the collapsed view: no area remains.
    ui::g_status.setup_needed = false;
    s.collapsed = true;
    Surface sf(kW, 330);
    EXPECT_FALSE(ui::draw_overlay(kW, 330));
    // The area has to be cleared even by a call that draws nothing, or a click on the empty scope
    // would still hit the old note.
    EXPECT_EQ(ui::g_note_click.w, 0);
}

TEST_F(OverlayTest, CompactViewPutsTheNoteOverItsScope) {
    s.compact = true;
    ui::g_status.state = 2;
    Surface sf(420, 132);
    ASSERT_TRUE(ui::draw_overlay(420, 132));
    const gfx::Rect& sc = ui::L.c_scope;
    // With the fixture's rectangle the centre is (221, 78). The second probe, 4 pixels in from the
    // left edge, shows that the note does not fill the scope's width.
    EXPECT_GT(sf.alpha(static_cast<int>(sc.x + sc.w / 2), static_cast<int>(sc.y + sc.h / 2)), 0);
    EXPECT_EQ(sf.alpha(static_cast<int>(sc.x + 4), static_cast<int>(sc.y + sc.h / 2)), 0);
}

TEST_F(OverlayTest, BubbleStandsAboveTheDraggedControl) {
    s.params.modules[2].mix = 0.5f;
    s.params.amount = 1.0f;
    const ui::StripRects& st0 = ui::L.strip[0];
    const ui::StripRects& st8 = ui::L.strip[8];
    struct Case {
        int code;
        float x, anchor_y;
        std::string text;
    };
    // Within a strip, offset 1 is the first knob and offset 3 the fader, so 113 is module 2's
    // fader and 141 the first knob of strip 8. The bubble's top stands 46 above the centre of a
    // cap; for a knob it is 44 above the centre less the knob's third value.
    const Case cases[] = {
        {113, ui::L.strip[2].fader_x, cap_y(0.5f) - 46, "50 %"},
        {144, st8.fader2_x, cap_y(1.0f) - 46, "100 %"},
        {101, st0.knob[0][0], st0.knob[0][1] - st0.knob[0][2] - 44,
         fx::describe(0, 0, s.params.modules[0].knob[0])},
        {141, st8.knob[0][0], st8.knob[0][1] - st8.knob[0][2] - 44, "100 %"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const int probe_y = static_cast<int>(c.anchor_y + 15);
        ui::g_drag = 0;
        {
            // Draws once without a drag to show that the spot is empty, so that paint found there
            // afterwards belongs to the bubble.
            Surface none(kW, kH);
            ui::draw_overlay(kW, kH);
            EXPECT_EQ(none.alpha(static_cast<int>(c.x), probe_y), 0);
        }
        ui::g_drag = c.code;
        Surface sf(kW, kH);
        ASSERT_TRUE(ui::draw_overlay(kW, kH));
        const auto span =
            painted_span(sf, probe_y, static_cast<int>(c.x) - 120, static_cast<int>(c.x) + 120);
        // The bubble is as wide as its bold text plus 24, which makes the measured width a check
        // on the text itself.
        const float bw = gfx::text_width(c.text.c_str(), 15, true) + 24;
        EXPECT_NEAR(span.second - span.first + 1, bw, 1.5);
        EXPECT_NEAR((span.first + span.second + 1) / 2.0, c.x, 1.5);
        // The bubble's top edge is at the anchor, its pointer reaches below its shadow.
        int top = -1;
        // Scans down the control's column and stops at the first painted pixel, the highest one in
        // that column.
        for (int y = 0; y < kH && top < 0; ++y)
            if (sf.alpha(static_cast<int>(c.x), y) > 0) top = y;
        EXPECT_NEAR(top, c.anchor_y, 1.0);
        // On this row the pointer covers the centre but is narrower than 8 pixels to the right,
        // which tells it from the bubble's body.
        EXPECT_GT(sf.alpha(static_cast<int>(c.x), static_cast<int>(c.anchor_y + 34)), 0);
        EXPECT_EQ(sf.alpha(static_cast<int>(c.x) + 8, static_cast<int>(c.anchor_y + 34)), 0);
    }
    // A module switch has no value to show.
    ui::g_drag = 100;
    EXPECT_FALSE(ui::bubble_present());
}

TEST_F(OverlayTest, UrlEncodeLeavesOnlyUnreservedAscii) {
    std::string all;
    // Goes through all byte values, zero included; appending by character keeps the zero byte
    // inside the string.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string enc = ui::url_encode(all);
    const std::string kept = "-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz~";
    std::size_t plain = 0;
    for (std::size_t i = 0; i < enc.size(); ++i) {
        if (enc[i] == '%') {
            ASSERT_LT(i + 2, enc.size());
            for (int k = 1; k <= 2; ++k)
                EXPECT_NE(std::string("0123456789ABCDEF").find(enc[i + k]), std::string::npos)
                    << enc.substr(i, 3);
            i += 2;
        } else {
            EXPECT_NE(kept.find(enc[i]), std::string::npos) << int(enc[i]);
            ++plain;
        }
    }
    // Each unreserved character occurs once in the input, so the count must be 66. An encoder that
    // also escaped some of these would pass the checks in the loop and fail here.
    EXPECT_EQ(plain, kept.size());
    EXPECT_EQ(url_decode(enc), all);
    // The letter takes two bytes in UTF-8 and each is escaped on its own. A space becomes %20, not
    // a plus sign.
    EXPECT_EQ(ui::url_encode("a b\n\xC3\xA4~"), "a%20b%0A%C3%A4~");
}

TEST_F(OverlayTest, MailCarriesTheReportAndTheLast40LogLines) {
    // 200 numbered lines are more than the mail takes: the last 40 are 160 to 199, which the first
    // and last entries are compared with below.
    for (int i = 0; i < 200; ++i) logger::info("Zeile " + std::to_string(i));
    const std::string link = ui::crash_mail_link("Signal 11\nStapel");
    const std::string head = "mailto:support@orvalune.example?subject=";
    ASSERT_EQ(link.rfind(head, 0), 0u) << link.substr(0, 80);
    EXPECT_EQ(field(link, "subject"), "Orvalune 1.0.4 (Build 1052) crash report");
    // Starts behind the head, whose colon, at sign and question mark are link syntax. After it,
    // percent, ampersand and equals sign are the only characters allowed besides the unreserved
    // ones.
    for (std::size_t i = head.size(); i < link.size(); ++i)
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(link[i])) ||
                    std::string("-._~%&=").find(link[i]) != std::string::npos)
            << i;

    const std::string body = field(link, "body");
    // The report is passed without a final line break, so the one before the log heading has to be
    // added by the link builder.
    const std::string intro = "Signal 11\nStapel\n--- Log ---\n";
    ASSERT_EQ(body.rfind(intro, 0), 0u);
    std::vector<std::string> lines;
    std::size_t at = intro.size();
    while (at < body.size()) {
        const std::size_t nl = body.find('\n', at);
        // Has to be fatal: with npos, nl + 1 would wrap to 0 and the loop would start over without
        // end.
        ASSERT_NE(nl, std::string::npos) << "every line ends in a line break";
        lines.push_back(body.substr(at, nl - at));
        at = nl + 1;
    }
    // Stops the test on a wrong count, since front and back below need a list that is not empty.
    ASSERT_EQ(lines.size(), 40u);
    EXPECT_NE(lines.front().find("INFO  Zeile 160"), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find("INFO  Zeile 199"), std::string::npos) << lines.back();
}

TEST_F(OverlayTest, LongBodyIsCutAt6000BytesOnACharacter) {
    logger::info("kurz");
    const std::string ascii = field(ui::crash_mail_link(std::string(7000, 'x')), "body");
    // The limit counts bytes of the decoded body, before escaping lengthens it. The log comes
    // after the report, so a report of 7000 bytes pushes it out altogether and the marker follows
    // directly.
    EXPECT_EQ(ascii, std::string(6000, 'x') + "\n[...]");

    // Byte 6000 falls inside a two-byte character: the cut goes before it.
    std::string wide = "x";
    // The single x shifts the pairs to odd offsets, 7001 bytes in all. One pair takes offsets 5999
    // and 6000, across the limit, so 5999 bytes are kept.
    for (int i = 0; i < 3500; ++i) wide += "\xC3\xA4";
    const std::string body = field(ui::crash_mail_link(wide), "body");
    EXPECT_EQ(body, wide.substr(0, 5999) + "\n[...]");
}

TEST_F(OverlayTest, CrashNoteDiscardClearsTheReport) {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char dir[] = "/tmp/orvl-crash-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/crash.txt";
    // Points the handler at a file of the test's own, so that discarding the note deletes this
    // one.
    crash_handler::set_report_path(path);
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the note opens.
    std::ofstream(path) << "report\n";

    ui::set_crash_report("report\n");
    s.collapsed = true;
    {
        Surface sf(kW, 330);
        ASSERT_TRUE(ui::draw_overlay(kW, 330));
        // The whole view is dimmed, and the buttons lie inside the note, side by side.
        EXPECT_GT(sf.alpha(2, 2), 0);
        const ui::CrashNote& n = ui::g_crash;
        EXPECT_LE(n.discard_button.x + n.discard_button.w, n.send_button.x);
        EXPECT_GE(n.discard_button.x, n.box.x);
        // The send button ends 24 pixels from the right and bottom edges of the box; the discard
        // button lies to its left without overlapping it.
        EXPECT_NEAR(n.send_button.x + n.send_button.w, n.box.x + n.box.w - 24, 0.01);
        EXPECT_NEAR(n.send_button.y + n.send_button.h, n.box.y + n.box.h - 24, 0.01);
    }
    // Code 35 must leave both the note and the file in place; 34 is the discard action, which
    // closes the note and deletes the file.
    ui::crash_action(35);
    EXPECT_TRUE(ui::g_crash.open);
    EXPECT_EQ(access(path.c_str(), F_OK), 0);

    ui::crash_action(34);
    EXPECT_FALSE(ui::g_crash.open);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    Surface sf(kW, 330);
    EXPECT_FALSE(ui::draw_overlay(kW, 330));
    // The path is kept outside the test object and would last into later tests. The directory can
    // be removed because the discard has already emptied it.
    crash_handler::set_report_path("");
    rmdir(dir);
}
