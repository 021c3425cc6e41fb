// The top layer with the text check on, in every language: the menus, the settings panel with
// the language list, the save dialog and the crash note show no text cut by its box or covering
// another.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "ui/internal/panels.h"
#include "ui/ui.h"

namespace {

std::string g_log;

class OverlayFit : public OverlayTest {
  protected:
    static void SetUpTestSuite() {
        char dir[] = "/tmp/orvl-overlayfit-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        g_log = std::string(dir) + "/check.txt";
        // Read once, at the first drawn text.
        setenv("ORVL_TEXTCHECK", g_log.c_str(), 1);
    }
    static void TearDownTestSuite() {
        std::remove(g_log.c_str());
        rmdir(g_log.substr(0, g_log.rfind('/')).c_str());
    }
    // CLIP and OVERLAP lines written since the last call.
    std::string fresh() {
        std::ifstream in(g_log);
        std::ostringstream out;
        std::size_t n = 0;
        for (std::string l; std::getline(in, l); ++n)
            if (n >= seen_ && (l.rfind("CLIP", 0) == 0 || l.rfind("OVERLAP", 0) == 0))
                out << l << "\n";
        seen_ = n;
        return out.str();
    }
    void draw() {
        Surface sf(kW, kH);
        ui::draw_overlay(kW, kH);
    }
    std::size_t seen_ = 0;
};

struct Opening {
    const char* name;
    std::function<void()> open;
};

TEST_F(OverlayFit, EveryOpeningFitsInEveryLanguage) {
    s.user_presets = {{"Mein Klang", s.params}};
    ui::g_crash = ui::CrashNote{};
    const std::vector<Opening> openings = {
        {"preset menu", [] { ui::open_presets(); }},
        {"device menu", [] { ui::open_devices(); }},
        {"save dialog", [] { ui::open_save(); }},
        {"settings panel", [] { ui::g_settings_open = true; }},
        {"language menu",
         [&] {
             ui::g_settings_open = true;
             // The panel lays out its language button when it is drawn.
             draw();
             ui::open_languages();
         }},
        {"crash note", [] { ui::set_crash_report("=== report ==="); }},
    };
    std::ostringstream found;
    ASSERT_EQ(fresh(), "");
    for (const i18n::Language& lang : i18n::languages()) {
        i18n::set_language(lang.code);
        for (const Opening& o : openings) {
            ui::close_popup();
            ui::close_save();
            ui::g_settings_open = false;
            ui::g_crash = ui::CrashNote{};
            ui::layout_full(kW, kH);
            o.open();
            draw();
            std::istringstream lines(fresh());
            for (std::string l; std::getline(lines, l);)
                found << lang.code << " " << o.name << ": " << l.substr(0, l.find('\t')) << "\n";
        }
    }
    i18n::set_language("en");
    EXPECT_EQ(found.str(), "");
    // The check was on: the file exists once the first text was drawn.
    EXPECT_TRUE(std::ifstream(g_log).good());
}

// The notes over the scope, in both views: the engine's states and the hints about the setup.
TEST_F(OverlayFit, EveryStatusNoteFitsInEveryLanguage) {
    struct Note {
        const char* name;
        void (*apply)(audio::Status&);
    };
    const Note notes[] = {
        {"connecting", [](audio::Status& st) { st.state = audio::kConnecting; }},
        {"no server", [](audio::Status& st) { st.state = audio::kNoServer; }},
        {"other instance", [](audio::Status& st) { st.state = audio::kPassive; }},
        {"snap", [](audio::Status& st) { st.snap_no_sink = true; }},
        {"select output", [](audio::Status& st) { st.select_output = true; }},
        {"setup", [](audio::Status& st) { st.setup_needed = true; }},
        {"permission", [](audio::Status& st) { st.permission_needed = true; }},
    };
    std::ostringstream found;
    std::size_t drawn = 0;
    ASSERT_EQ(fresh(), "");
    for (const i18n::Language& lang : i18n::languages()) {
        i18n::set_language(lang.code);
        for (bool compact : {false, true}) {
            s.compact = compact;
            s.active = true;
            for (const Note& n : notes) {
                ui::g_status = audio::Status{};
                ui::g_status.state = audio::kRunning;
                n.apply(ui::g_status);
                drawn += ui::status_note_present() ? 1 : 0;
                draw();
                std::istringstream lines(fresh());
                for (std::string l; std::getline(lines, l);)
                    found << lang.code << (compact ? " compact " : " full ") << n.name << ": " << l
                          << "\n";
            }
        }
    }
    i18n::set_language("en");
    EXPECT_EQ(found.str(), "");
    EXPECT_EQ(drawn, i18n::languages().size() * 2 * std::size(notes));
}

}  // namespace
