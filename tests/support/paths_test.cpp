/*
 * Checks how the interface language, the package kind and the configuration directory follow from
 * environment variables. The fixture saves and unsets the variables in kVars, so a test sees only
 * what it sets itself, and puts them back afterwards. Directories are created below a fresh
 * temporary directory and checked on disk. The self-test directory is a process-wide override,
 * which TearDown switches off so that it cannot reach the next test.
 */
#include "support/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

// A variable that the functions begin to read belongs in this list too; otherwise the value of the
// surrounding session decides the results.
const char* const kVars[] = {"ORVQ_LANG", "LANGUAGE",   "LC_ALL", "LC_MESSAGES", "LANG",
                             "SNAP",      "FLATPAK_ID", "APPDIR", "HOME",        "XDG_CONFIG_HOME"};

// Every case starts from an environment with none of the variables the functions look at.
class PathsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : kVars) {
            const char* cur = std::getenv(v);
            // Copied before unsetenv, which may invalidate the pointer from getenv. nullopt keeps
            // "not set" apart from "set but empty", so TearDown restores either exactly.
            saved_[v] = cur ? std::optional<std::string>(cur) : std::nullopt;
            unsetenv(v);
        }
        char tmpl[] = "/tmp/orvl-paths-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
    }
    void TearDown() override {
        for (auto& [k, v] : saved_) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        paths::set_config_dir_for_selftest("");
        std::filesystem::remove_all(tmp_);
    }
    // 0 stands for "not there": S_ISDIR(0) is false, so a missing directory fails the checks
    // without a separate test.
    static mode_t mode_of(const std::string& p) {
        struct stat st {};
        if (stat(p.c_str(), &st) != 0) return 0;
        return st.st_mode;
    }
    std::map<std::string, std::optional<std::string>> saved_;
    std::string tmp_;
};

TEST_F(PathsTest, SystemLanguageCutsAndSkips) {
    struct Case {
        std::map<std::string, std::string> env;
        const char* want;
    };
    // A value is cut at ':', '.' or '@'; if that leaves nothing, C or POSIX, the next variable is
    // tried, and "en" is the last resort. So ":de" becomes empty and LANG gives "es_ES", while
    // "C.UTF-8" becomes "C" and, with nothing else set, ends at "en".
    const Case kCases[] = {
        {{{"LANGUAGE", "fr_CA:fr"}, {"LANG", "de_DE.UTF-8"}}, "fr_CA"},
        {{{"LANG", "C.UTF-8"}}, "en"},
        {{{"LANG", "POSIX"}}, "en"},
        {{{"LANG", "sr_RS@latin"}}, "sr_RS"},
        {{{"ORVQ_LANG", "it"}, {"LANGUAGE", "fr"}, {"LC_ALL", "de_DE"}, {"LANG", "pt_BR"}}, "it"},
        {{{"LC_ALL", "C"}, {"LC_MESSAGES", "pt_BR.UTF-8"}}, "pt_BR"},
        {{{"LANGUAGE", ""}, {"LANG", "nl_NL"}}, "nl_NL"},
        {{{"LANGUAGE", ":de"}, {"LANG", "es_ES"}}, "es_ES"},
        {{}, "en"},
    };
    for (const Case& c : kCases) {
        for (const char* v : kVars) unsetenv(v);
        for (auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
        EXPECT_EQ(paths::system_language(), c.want) << "case want=" << c.want;
    }
}

// The variables pile up on purpose: APPDIR stays set while FLATPAK_ID and then SNAP are added, so
// each step shows which one outranks the others. An empty FLATPAK_ID does not count.
TEST_F(PathsTest, PackageKindFirstSetWins) {
    EXPECT_STREQ(paths::package_kind(), "plain");
    setenv("APPDIR", "/tmp/x", 1);
    EXPECT_STREQ(paths::package_kind(), "appimage");
    setenv("FLATPAK_ID", "", 1);
    EXPECT_STREQ(paths::package_kind(), "appimage");
    setenv("FLATPAK_ID", "org.example", 1);
    EXPECT_STREQ(paths::package_kind(), "flatpak");
    setenv("SNAP", "/snap/x", 1);
    EXPECT_STREQ(paths::package_kind(), "snap");
}

TEST_F(PathsTest, ConfigDirFromXdgCreatesNestedDirs0700) {
    std::string xdg = tmp_ + "/a/b";
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    // Set only to show that HOME is left alone while XDG_CONFIG_HOME has a value.
    setenv("HOME", (tmp_ + "/home").c_str(), 1);
    EXPECT_EQ(paths::config_dir(), xdg + "/Orvalune");
    EXPECT_TRUE(S_ISDIR(mode_of(xdg + "/Orvalune")));
    EXPECT_EQ(mode_of(xdg + "/Orvalune") & 0777, 0700u);
    EXPECT_EQ(mode_of(tmp_ + "/a") & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(tmp_ + "/home"));
    // A second call on an existing tree gives the same answer.
    EXPECT_EQ(paths::config_dir(), xdg + "/Orvalune");
}

TEST_F(PathsTest, EmptyXdgFallsBackToHome) {
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", tmp_.c_str(), 1);
    EXPECT_EQ(paths::config_dir(), tmp_ + "/.config/Orvalune");
    EXPECT_TRUE(S_ISDIR(mode_of(tmp_ + "/.config/Orvalune")));
}

TEST_F(PathsTest, NoHomeUsesWorkingDirectory) {
    std::string old = std::filesystem::current_path();
    ASSERT_EQ(chdir(tmp_.c_str()), 0);
    // No assertion between the two chdir calls: a failing ASSERT would return with the process
    // still inside tmp_, which TearDown deletes.
    std::string got = paths::config_dir();
    bool made = S_ISDIR(mode_of(tmp_ + "/.Orvalune"));
    ASSERT_EQ(chdir(old.c_str()), 0);
    EXPECT_EQ(got, ".Orvalune");
    EXPECT_TRUE(made);
}

TEST_F(PathsTest, SelftestDirReplacesAndCreatesNothing) {
    setenv("HOME", tmp_.c_str(), 1);
    std::string dir = tmp_ + "/not-there";
    paths::set_config_dir_for_selftest(dir);
    EXPECT_EQ(paths::config_dir(), dir);
    EXPECT_FALSE(std::filesystem::exists(dir));
    EXPECT_FALSE(std::filesystem::exists(tmp_ + "/.config"));
    paths::set_config_dir_for_selftest("");
    EXPECT_EQ(paths::config_dir(), tmp_ + "/.config/Orvalune");
}

}  // namespace
