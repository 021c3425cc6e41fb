// Texts that fit in the real window: the program's own text check over the languages with the
// longest texts, right-to-left scripts and CJK, with each opening of the panel, menus and
// dialog and each view, and screenshots of them to look at.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/window/window_fixture.h"

namespace {

std::string run_dir() {
    return getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp";
}

std::vector<std::string> problems(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);)
        if (l.rfind("CLIP", 0) == 0 || l.rfind("OVERLAP", 0) == 0) out.push_back(l);
    return out;
}

struct Opening {
    const char* name;
    std::vector<std::string> args;
    const char* open;    // ORVL_TEST_OPEN
    bool crash = false;  // a report of a crashed run waits
};

// Each run shows one thing on top; together they cover the panel with the language menu, the
// save dialog, the preset and device menus, the crash note and the three views.
const std::vector<Opening> kOpenings = {
    {"languages", {}, "languages"}, {"save-collapsed", {"--collapsed"}, "save"},
    {"presets", {}, "presets"},     {"devices-collapsed", {"--collapsed"}, "devices"},
    {"compact", {"--compact"}, ""}, {"crash", {}, "", true},
};

// The longest texts (de, ta, ml, fi), right to left (ar, he), CJK (ja, zh).
const char* const kLanguages[] = {"de", "ta", "ml", "fi", "ar", "he", "ja", "zh"};

// One test per language, so that each stays short on a starved machine.
class TextFit : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TextFit, NoTextIsCutOrCoveredInAnyOpening) {
    std::ostringstream found;
    const char* lang = GetParam();
    {
        for (const Opening& o : kOpenings) {
            SCOPED_TRACE(std::string(lang) + " " + o.name);
            win::App app;
            // The language as the settings file holds it: the kit's start sets the system's.
            Settings chosen;
            chosen.language = lang;
            setenv("XDG_CONFIG_HOME", app.config_dir().c_str(), 1);
            ASSERT_TRUE(settings::save(chosen));
            unsetenv("XDG_CONFIG_HOME");
            if (o.crash) {
                std::filesystem::create_directories(app.settings_dir());
                std::ofstream(app.settings_dir() + "/crash_report.txt")
                    << "=== Orvalune crash report ===\nSignal: SIGSEGV (Segmentation fault)\n";
            }
            const std::string check = app.config_dir() + "/textcheck.txt";
            ASSERT_TRUE(
                app.start(o.args, {std::string("ORVQ_LANG=") + lang, "ORVL_TEXTCHECK=" + check,
                                   std::string("ORVL_TEST_OPEN=") + o.open}));
            ASSERT_NE(app.wait_window(), 0u) << app.log();
            ASSERT_TRUE(app.wait_log("Erstes Bild nach ")) << app.log();
            // What opens comes with the first frames; then the picture stands still below the
            // title, whose colours move all the time.
            win::Shot last = app.shot();
            int still = 0;
            win::eventually(
                [&] {
                    win::Shot now = app.shot();
                    bool same = now.ok() && last.ok() && now.w() == last.w() && now.h() == last.h();
                    for (int y = 60; same && y < now.h(); y += 3)
                        for (int x = 0; same && x < now.w(); x += 3)
                            same = now.px(x, y) == last.px(x, y);
                    still = same ? still + 1 : 0;
                    last = std::move(now);
                    return still >= 3;
                },
                3000, 150);
            last.save(run_dir() + "/text-fit-" + lang + "-" + o.name + ".png");
            app.signal(SIGTERM);
            EXPECT_EQ(exit_code(app.wait_exit()), 0) << app.log();
            // The check opens its file at the first text it sees, so an empty file says it ran.
            EXPECT_TRUE(std::filesystem::exists(check)) << "the text check did not run";
            for (const std::string& l : problems(check))
                found << lang << " " << o.name << ": " << l << "\n";
        }
    }
    EXPECT_EQ(found.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFit, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param);
                         });

}  // namespace
