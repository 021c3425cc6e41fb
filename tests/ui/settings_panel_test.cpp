// The settings and about panel drawn into real cairo surfaces: its layout at several window
// sizes, the switches' pixels, the hit codes, and what each control does.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/product.h"
#include "support/logger.h"
#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "theme/theme.h"
#include "ui/internal/about.h"
#include "ui/internal/input.h"
#include "ui/internal/panels.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// Draws the settings panel into a Surface, takes the rectangles that this leaves in ui::L and
// presses their centres. The effects show in the settings record s, in globals such as
// g_autostart, g_save_at and g_dirty, and in files under a scratch home directory. Drawing has to
// come before a click, since the positions come from the last layout. Environment and theme belong
// to the whole process, so SetUp saves the variables and TearDown puts them back along with the
// dark theme.
float cx(const gfx::Rect& r) {
    return r.x + r.w / 2;
}
float cy(const gfx::Rect& r) {
    return r.y + r.h / 2;
}

// The largest difference in any of the four bytes. Alpha counts too, so a pixel of the right
// colour but the wrong opacity is also caught.
int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 32; shift += 8)
        d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                 static_cast<int>((b >> shift) & 0xff)));
    return d;
}

// A file that cannot be opened gives an empty string, which the wait in
// LinksOpenTheProductAddresses relies on.
std::string read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A scratch home for the autostart entry, with the package variables out of the way.
class SettingsPanel : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        for (const char* v : {"HOME", "SNAP", "SNAP_NAME", "SNAP_REAL_HOME", "FLATPAK_ID",
                              "APPIMAGE", "SNAP_REVISION", "PATH"}) {
            const char* cur = std::getenv(v);
            // The value is copied before unsetenv, as the pointer from getenv may not outlive the
            // change. An empty optional records that the variable was not set.
            saved_.emplace_back(v, cur ? std::optional<std::string>(cur) : std::nullopt);
            // PATH is saved because one test changes it, but it stays set so that programs can
            // still be found.
            if (std::string(v) != "PATH") unsetenv(v);
        }
        char tmpl[] = "/tmp/orvl-settings-panel-XXXXXX";
        // mkdtemp writes the final name into tmpl, so the path may only be copied after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        // The autostart entry is looked up below HOME, so the switch works on the scratch
        // directory and not on the real home.
        setenv("HOME", tmp_.c_str(), 1);
        entry_ = tmp_ + "/.config/autostart/Orvalune.desktop";
        ui::g_autostart = false;
        ui::g_dirty = false;
    }
    void TearDown() override {
        for (auto& [k, v] : saved_) {
            // Variables that were unset at the start are unset again rather than left empty.
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        theme::set_dark(true);
        fs::remove_all(tmp_);
        OverlayTest::TearDown();
    }
    // Draws the open panel at w x h; the surface stays the drawing target while it lives.
    std::unique_ptr<Surface> draw(int w = kW, int h = kH) {
        auto sf = std::make_unique<Surface>(w, h);
        // Set on every draw, so drawing also reopens a panel that a test has closed.
        ui::g_settings_open = true;
        ui::draw_settings(static_cast<float>(w), static_cast<float>(h));
        return sf;
    }
    // Needs an earlier draw, or the rectangle would not match the panel.
    void click(const gfx::Rect& r) { ui::on_mouse_down(cx(r), cy(r)); }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    std::string tmp_, entry_;
};

TEST_F(SettingsPanel, LayoutFollowsTheWindow) {
    struct Case {
        int w, h;
        float pw;
    };
    // The width is the window's less 40, up to 820: a window 600 wide gives 560. The third case is
    // too low for the usual height of at least 500 and gets 400 - 40 = 360.
    for (const Case c : {Case{kW, kH, 820}, Case{600, kH, 560}, Case{kW, 400, 820}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto sf = draw(c.w, c.h);
        const ui::Layout& L = ui::L;
        const gfx::Rect& p = L.set_panel;
        EXPECT_FLOAT_EQ(p.w, c.pw);
        EXPECT_FLOAT_EQ(p.x, (c.w - c.pw) / 2);
        EXPECT_FLOAT_EQ(p.y, (c.h - p.h) / 2);
        if (c.h - 40 < 500)
            EXPECT_FLOAT_EQ(p.h, c.h - 40.0f) << "a low window gives the panel all it can";
        else
            EXPECT_GE(p.h, 500);
        // The panel has two halves and the controls fill the left one. At 820 wide, half is 410
        // and a row is 366 long.
        const float half = c.pw / 2, x = p.x + 28, lw = half - 44;
        const gfx::Rect* rows[] = {&L.set_autostart, &L.set_fx_on_start, &L.set_on_top};
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(rows[i]->x, x);
            EXPECT_FLOAT_EQ(rows[i]->y, p.y + 70 + 44 * i);
            EXPECT_FLOAT_EQ(rows[i]->w, lw);
            EXPECT_FLOAT_EQ(rows[i]->h, 34);
        }
        // The language button and the theme field are 200 wide and end where the rows end; the
        // theme field is split into halves of 100.
        EXPECT_FLOAT_EQ(L.set_language.x, x + lw - 200);
        EXPECT_FLOAT_EQ(L.set_language.y, p.y + 208);
        EXPECT_FLOAT_EQ(L.set_dark.x, x + lw - 200);
        EXPECT_FLOAT_EQ(L.set_light.x, x + lw - 100);
        EXPECT_FLOAT_EQ(L.set_dark.y, p.y + 254);
        EXPECT_FLOAT_EQ(L.set_close.x + L.set_close.w, p.x + p.w - 24);
        EXPECT_FLOAT_EQ(L.set_close.y, p.y + p.h - 54);
        // The links lie in the about column, above the close button's strip.
        for (const gfx::Rect* link : {&L.set_mail, &L.set_web, &L.set_linux}) {
            EXPECT_GT(link->w, 0);
            EXPECT_GE(link->x, p.x + half + 20 - 0.01f);
            // At 820 wide the about column runs from 430 to 792, which leaves 28 at the right. The
            // 0.01 allows for float rounding.
            EXPECT_LE(link->x + link->w, p.x + half + 20 + half - 48 + 0.01f);
            // Left out for the window 400 high, whose panel of 360 is below the usual minimum.
            if (c.h >= 500) {
                EXPECT_LE(link->y + link->h, p.y + p.h - 70);
            }
        }
        EXPECT_FLOAT_EQ(L.set_filter.w, 0) << "no system-wide filter row on this platform";
        // The view behind is dimmed; the panel itself is opaque.
        EXPECT_EQ(sf->alpha(2, 2), static_cast<int>(theme::colors()[27] >> 24));
        EXPECT_EQ(sf->alpha(static_cast<int>(p.x + 40), static_cast<int>(p.y + p.h - 20)), 255);
    }
}

TEST_F(SettingsPanel, SwitchesAndThemeFieldShowTheirState) {
    const auto& c = theme::colors();
    s.active_on_start = true;
    s.compact_on_top = false;
    ui::g_autostart = true;
    // 15 is the hit code of the compact-on-top row, so its pill is expected 12 percent lighter
    // than the plain off colour.
    ui::g_hover = 15;
    auto sf = draw();
    const struct {
        const gfx::Rect& row;
        bool on;
        std::uint32_t pill;
    } rows[] = {
        {ui::L.set_autostart, true, c[20]},
        {ui::L.set_fx_on_start, true, c[20]},
        {ui::L.set_on_top, false, theme::mix(c[21], 0xffffffff, 0.12f)},  // hovered
    };
    for (const auto& r : rows) {
        // 17 is the middle of a row 34 high.
        const int x = static_cast<int>(r.row.x), y = static_cast<int>(r.row.y + 17);
        // x + 23 lies halfway between the two knob positions, 12 and 34, so it shows the pill in
        // either state.
        EXPECT_LE(distance(sf->px(x + 23, y), r.pill), 2) << "pill at row " << r.row.y;
        // The knob sits at the right when on and at the left when off; the opposite end must show
        // the bare pill.
        const int knob = r.on ? x + 34 : x + 12, free_end = r.on ? x + 9 : x + 37;
        EXPECT_EQ(sf->px(knob, y), 0xffffffffu) << "knob at row " << r.row.y;
        EXPECT_LE(distance(sf->px(free_end, y), r.pill), 2) << "pill end at row " << r.row.y;
    }
    // The chosen half is the field colour with 85 percent of c[9]. That colour is made opaque
    // first because distance compares alpha as well.
    const std::uint32_t lit = theme::mix(c[24], c[9] | 0xff000000u, 0.85f);
    const int ty = static_cast<int>(ui::L.set_dark.y + 6);
    EXPECT_LE(distance(sf->px(static_cast<int>(ui::L.set_dark.x + 8), ty), lit), 3);
    EXPECT_LE(distance(sf->px(static_cast<int>(ui::L.set_light.x + 8), ty), c[24]), 3);
}

// Each control has its own code, the bare panel gives 23 and a spot outside it gives 0.
TEST_F(SettingsPanel, HitCodes) {
    auto sf = draw();
    const ui::Layout& L = ui::L;
    const struct {
        const gfx::Rect& r;
        int code;
    } spots[] = {
        {L.set_autostart, 13}, {L.set_fx_on_start, 14}, {L.set_on_top, 15}, {L.set_language, 16},
        {L.set_dark, 17},      {L.set_light, 18},       {L.set_close, 19},  {L.set_mail, 20},
        {L.set_web, 21},       {L.set_linux, 22},
    };
    for (const auto& s : spots) EXPECT_EQ(ui::hit(cx(s.r), cy(s.r)), s.code) << s.code;
    // The row reaches past the switch to the end of its label.
    EXPECT_EQ(ui::hit(L.set_autostart.x + L.set_autostart.w - 2, cy(L.set_autostart)), 13);
    // Between the controls the panel itself, outside nothing; the view behind never.
    EXPECT_EQ(ui::hit(L.set_panel.x + 40, L.set_panel.y + L.set_panel.h - 20), 23);
    EXPECT_EQ(ui::hit(L.set_panel.x - 5, L.set_panel.y), 0);
    // The result is 0 and not 23, so this button lies beside the panel, and the open panel still
    // keeps it from being hit.
    EXPECT_EQ(ui::hit(cx(L.power), cy(L.power)), 0);
}

TEST_F(SettingsPanel, TogglesChangeTheSettingsAndScheduleASave) {
    auto sf = draw();
    struct Case {
        const char* what;
        const gfx::Rect& r;
        // A function rather than a value, so that each call reads the setting as it is now.
        std::function<bool()> state;
    };
    const Case cases[] = {
        {"effects at start", ui::L.set_fx_on_start, [&] { return s.active_on_start; }},
        {"compact on top", ui::L.set_on_top, [&] { return s.compact_on_top; }},
    };
    for (const Case& c : cases) {
        // Two rounds switch the setting over and back, so both directions are checked.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(c.what) + " round " + std::to_string(round));
            const bool before = c.state();
            // Reset before each click, so that every single change has to schedule its own save.
            ui::g_save_at = 0;
            click(c.r);
            EXPECT_EQ(c.state(), !before);
            EXPECT_GT(ui::g_save_at, 0u);
            EXPECT_TRUE(ui::g_settings_open);
        }
    }

    // Light comes first because the theme starts dark, which makes both clicks real changes.
    for (const bool dark : {false, true}) {
        ui::g_save_at = 0;
        ui::g_dirty = false;
        click(dark ? ui::L.set_dark : ui::L.set_light);
        EXPECT_EQ(theme::dark(), dark);
        EXPECT_EQ(s.theme, dark ? "dark" : "light");
        EXPECT_GT(ui::g_save_at, 0u);
        EXPECT_TRUE(ui::g_dirty) << "the new theme is painted at once";
    }
}

TEST_F(SettingsPanel, ThemeSwitchRepaintsTheField) {
    auto sf = draw();
    click(ui::L.set_light);
    sf = draw();
    // Fetched after the click, so that the expected values are the light theme's colours.
    const auto& c = theme::colors();
    const int ty = static_cast<int>(ui::L.set_dark.y + 6);
    const std::uint32_t lit = theme::mix(c[24], c[9] | 0xff000000u, 0.85f);
    EXPECT_LE(distance(sf->px(static_cast<int>(ui::L.set_light.x + 8), ty), lit), 3);
    EXPECT_LE(distance(sf->px(static_cast<int>(ui::L.set_dark.x + 8), ty), c[24]), 3);
}

TEST_F(SettingsPanel, AutostartSwitchWritesAndRemovesTheEntry) {
    auto sf = draw();
    click(ui::L.set_autostart);
    EXPECT_TRUE(ui::g_autostart);
    // A missing entry reads as an empty string, so this also shows that the file was created.
    EXPECT_NE(read(entry_).find("Exec="), std::string::npos);
    EXPECT_EQ(ui::g_save_at, 0u) << "the state lives in the file system only";
    click(ui::L.set_autostart);
    EXPECT_FALSE(ui::g_autostart);
    EXPECT_FALSE(fs::exists(entry_));

    // The settings button reads the file system each time it opens the panel.
    fs::create_directories(fs::path(entry_).parent_path());
    // A bare header is enough: the switch shows on although the file has no Exec line. The
    // temporary stream closes at the end of the statement, so the file is complete before the
    // panel opens.
    std::ofstream(entry_) << "[Desktop Entry]\n";
    click(ui::L.set_close);
    EXPECT_FALSE(ui::g_settings_open);
    // This button belongs to the view behind, so the panel has to be closed first.
    click(ui::L.settings);
    EXPECT_TRUE(ui::g_settings_open);
    EXPECT_TRUE(ui::g_autostart);
}

TEST_F(SettingsPanel, AutostartSwitchStaysWhenTheEntryCannotBeWritten) {
    // With a plain file in the directory's place the entry cannot be created, even by root, whom
    // missing permissions would not stop.
    std::ofstream(tmp_ + "/.config") << "a file where the directory should be";
    auto sf = draw();
    click(ui::L.set_autostart);
    EXPECT_FALSE(ui::g_autostart);
    bool logged = false;
    // Looks at the last five log lines, so a few other messages may follow the one expected.
    for (const std::string& l : logger::tail(5))
        logged = logged || l.find("Autostart nicht schreibbar") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(SettingsPanel, PressesInsideKeepThePanelOpenOutsideClose) {
    auto sf = draw();
    const gfx::Rect& p = ui::L.set_panel;
    // The same spot between the controls that gives code 23 in HitCodes.
    ui::on_mouse_down(p.x + 40, p.y + p.h - 20);
    EXPECT_TRUE(ui::g_settings_open);
    ui::on_mouse_down(p.x - 5, p.y + 5);
    EXPECT_FALSE(ui::g_settings_open);
    EXPECT_TRUE(s.active) << "the press only closed the panel";
    sf = draw();
    click(ui::L.set_close);
    EXPECT_FALSE(ui::g_settings_open);
}

TEST_F(SettingsPanel, LanguageButtonOpensTheMenuOverThePanel) {
    auto sf = draw();
    click(ui::L.set_language);
    ASSERT_TRUE(ui::g_popup.open);
    EXPECT_FLOAT_EQ(ui::g_popup.anchor.x, ui::L.set_language.x);
    EXPECT_FLOAT_EQ(ui::g_popup.anchor.y, ui::L.set_language.y);
    // One item more than there are languages, for the automatic choice.
    EXPECT_EQ(ui::g_popup.items.size(), i18n::languages().size() + 1);
    EXPECT_TRUE(ui::g_settings_open);
}

TEST_F(SettingsPanel, LanguageButtonNamesTheChosenLanguageOrAutomatic) {
    // Only the button's pixels are compared: the same text gives the same pixels.
    auto button_pixels = [&](const std::string& language) {
        // Only the setting changes and i18n::set_language is not called, so a difference in the
        // pixels comes from the name on the button.
        s.language = language;
        auto sf = draw();
        std::vector<std::uint32_t> px;
        const gfx::Rect& b = ui::L.set_language;
        for (int y = static_cast<int>(b.y); y < static_cast<int>(b.y + b.h); ++y)
            for (int x = static_cast<int>(b.x); x < static_cast<int>(b.x + b.w); ++x)
                px.push_back(sf->px(x, y));
        return px;
    };
    const auto automatic = button_pixels("auto");
    EXPECT_EQ(button_pixels("xx"), automatic) << "an unknown code shows the automatic choice";
    EXPECT_NE(button_pixels("de"), automatic);
    EXPECT_NE(button_pixels("de"), button_pixels("fr"));
}

TEST_F(SettingsPanel, BuildTextCarriesOnlyAPlausibleSnapRevision) {
    const struct {
        const char* rev;
        const char* text;
    } cases[] = {
        {nullptr, "1052"},
        {"123", "1052, Snap Rev. 123"},
        {"x1", "1052, Snap Rev. x1"},
        {"12345678901", "1052, Snap Rev. 12345678901"},
        {"123456789012", "1052"},
        {"12a", "1052"},
        {"", "1052"},
    };
    // A revision is digits, with an x allowed in front, and at most 11 characters long: 11 digits
    // pass and 12 do not. Anything else is left out, and an empty value counts like an unset one.
    for (const auto& c : cases) {
        if (c.rev)
            setenv("SNAP_REVISION", c.rev, 1);
        else
            unsetenv("SNAP_REVISION");
        // The variable changes between calls, so build_text has to read it afresh each time.
        EXPECT_EQ(ui::build_text(), c.text) << (c.rev ? c.rev : "unset");
    }
    setenv("SNAP_REVISION", "123", 1);
    EXPECT_EQ(ui::version_line(), "Version 1.0.4 (Build 1052, Snap Rev. 123)");
}

TEST_F(SettingsPanel, LinksOpenTheProductAddresses) {
    // A stand-in opener first on the path records the address it is given.
    const std::string out = tmp_ + "/opened";
    const std::string script = tmp_ + "/xdg-open";
    // The address goes to a .part file that is then renamed, so the waiting loop sees either no
    // file or the whole line.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << out << ".part'\nmv '" << out
                          << ".part' '" << out << "'\n";
    chmod(script.c_str(), 0700);
    const char* path = std::getenv("PATH");
    // Put in front so that this opener is found before an installed one; the rest stays, as the
    // script needs mv.
    setenv("PATH", (tmp_ + ":" + (path ? path : "")).c_str(), 1);
    auto sf = draw();
    const struct {
        const gfx::Rect& r;
        std::string uri;
    } links[] = {
        {ui::L.set_mail, std::string("mailto:") + ORVL_PRODUCT_MAIL},
        {ui::L.set_web, ORVL_PRODUCT_WEB},
        {ui::L.set_linux, ORVL_PRODUCT_LINUX_PAGE},
    };
    for (const auto& l : links) {
        // Without this the wait would end at once with the previous link's address.
        fs::remove(out);
        click(l.r);
        std::string got;
        // The opener runs as a separate process, so its file is polled every 5 ms for up to 10
        // seconds. After that got is still empty and the comparison fails.
        for (const std::uint64_t end = SDL_GetTicks64() + 10000;
             got.empty() && SDL_GetTicks64() < end; SDL_Delay(5))
            got = read(out);
        EXPECT_EQ(got, l.uri + "\n");
        EXPECT_TRUE(ui::g_settings_open);
    }
}

}  // namespace
