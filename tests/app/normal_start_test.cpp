// The shared normal start brings up the saved language and theme before anything is drawn.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/normal_start.h"
#include "audio/guard.h"
#include "i18n/i18n.h"
#include "settings/settings.h"
#include "support/logger.h"
#include "theme/theme.h"

namespace {

// The settings go to disk first and services() gets a fresh Settings, so French and the light
// theme can only come from the saved file.
TEST(NormalStart, SavedLanguageAndThemeApplyAndTheLogOpens) {
    char dir[] = "/tmp/orvl-start-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Set before save() and services(), so that both use the temporary directory; the log path
    // expected below lies under it too.
    setenv("XDG_CONFIG_HOME", dir, 1);
    Settings saved;
    saved.language = "fr";
    saved.theme = "light";
    ASSERT_TRUE(settings::save(saved));

    Settings s;
    normal_start::services({}, s);
    EXPECT_EQ(i18n::effective_language(), "fr");
    EXPECT_FALSE(theme::dark());
    EXPECT_EQ(logger::file_path(), std::string(dir) + "/Orvalune/Orvalune.log");
    ASSERT_FALSE(logger::tail(1).empty());
    EXPECT_NE(logger::tail(1).back().find("INFO  Orvalune 1.0.4 (Build 1052, "), std::string::npos);

    // The log file lives in dir, so the logger shuts down before the directory goes.
    guard::stop();
    logger::shutdown();
    std::filesystem::remove_all(dir);
}

}  // namespace
