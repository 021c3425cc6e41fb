// The settings panel drawn with the text check on, in every language: no text cut by its box or
// overlapping another, and none shortened.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/gfx/surface.h"
#include "tests/ui/overlay_fixture.h"
#include "ui/internal/panels.h"

namespace {

TEST_F(OverlayTest, SettingsPanelFitsInEveryLanguage) {
    char dir[] = "/tmp/orvl-panelcheck-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/check.txt";
    // Read once, at the first drawn text: nothing is drawn before this in this program.
    setenv("ORVL_TEXTCHECK", log.c_str(), 1);
    std::size_t seen = 0;
    ASSERT_EQ(i18n::languages().size(), 83u);
    for (const i18n::Language& lang : i18n::languages()) {
        i18n::set_language(lang.code);
        s.language = lang.code;
        // The active theme half is bold: each half is checked both ways.
        for (const bool dark : {true, false}) {
            theme::set_dark(dark);
            Surface sf(kW, kH);
            ui::g_settings_open = true;
            ui::draw_settings(kW, kH);
        }
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        for (std::size_t i = seen; i < lines.size(); ++i)
            ADD_FAILURE() << lang.code << ": " << lines[i];
        seen = lines.size();
    }
    theme::set_dark(true);
    std::remove(log.c_str());
    rmdir(dir);
}

}  // namespace
