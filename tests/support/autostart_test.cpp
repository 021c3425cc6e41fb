// The login entry: where it goes, what it says for each kind of installation, how a path is
// quoted and read back, the repair of an entry whose AppImage went away, and refusals.
#include "support/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/logger.h"

namespace {

namespace fs = std::filesystem;

// SetUp saves and clears these, and TearDown restores them. A variable that the autostart module
// starts to read belongs in this list, or the environment of whoever runs the tests will affect
// the results.
const char* const kVars[] = {"SNAP",     "SNAP_NAME", "SNAP_REAL_HOME", "FLATPAK_ID",
                             "APPIMAGE", "APPDIR",    "HOME",           "XDG_CONFIG_HOME"};

std::string read(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string line_of(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return {};
}

bool logged(const std::string& line) {
    for (const std::string& l : logger::tail(20))
        if (l.find(line) != std::string::npos) return true;
    return false;
}

// readlink does not end the text with a zero byte, so the string is built from the returned
// length. On failure the result is empty.
std::string own_exe() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Every case starts with none of the variables the module reads, and a scratch home.
class Autostart : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* v : kVars) {
            const char* cur = std::getenv(v);
            // The optional keeps a variable that was unset apart from one set to an empty string,
            // so TearDown can restore either state.
            saved_[v] = cur ? std::optional<std::string>(cur) : std::nullopt;
            unsetenv(v);
        }
        char tmpl[] = "/tmp/orvl-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        tmp_ = tmpl;
        // Only the path is set; the directory itself is not created, so autostart::set has to make
        // the whole chain down to .config/autostart.
        home_ = tmp_ + "/home";
        setenv("HOME", home_.c_str(), 1);
        entry_ = home_ + "/.config/autostart/Orvalune.desktop";
    }
    void TearDown() override {
        for (auto& [k, v] : saved_) {
            if (v)
                setenv(k.c_str(), v->c_str(), 1);
            else
                unsetenv(k.c_str());
        }
        fs::remove_all(tmp_);
    }
    // Writes the file directly, past autostart::set, so a test can plant an Exec value that the
    // module would not produce itself.
    void write_entry(const std::string& exec) {
        fs::create_directories(fs::path(entry_).parent_path());
        std::ofstream(entry_) << "[Desktop Entry]\nType=Application\nExec=" << exec
                              << "\nIcon=orvalune\n";
    }

    std::map<std::string, std::optional<std::string>> saved_;
    std::string tmp_, home_, entry_;
};

TEST_F(Autostart, PlainInstallationWritesTheWholeEntry) {
    ASSERT_FALSE(autostart::enabled());
    ASSERT_TRUE(autostart::set(true, ""));
    EXPECT_TRUE(autostart::enabled());
    EXPECT_TRUE(logged("INFO  Autostart eingetragen"));
    const std::string expected =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Orvalune\n"
        "Comment=Live-Effekte fuer das ganze System\n"
        "Exec=\"" +
        own_exe() +
        "\"\n"
        "Icon=orvalune\n"
        "Terminal=false\n"
        "Categories=AudioVideo;Audio;Mixer;\n"
        "X-GNOME-Autostart-Delay=3\n"
        "X-GNOME-Autostart-enabled=true\n";
    // The whole text is compared, so the order of the keys and the final line break count too.
    EXPECT_EQ(read(entry_), expected);
    // Enabling again rewrites the same content.
    ASSERT_TRUE(autostart::set(true, ""));
    EXPECT_EQ(read(entry_), expected);
}

TEST_F(Autostart, EntryForEachKindOfInstallation) {
    struct Case {
        const char* kind;
        std::vector<std::pair<const char*, std::string>> env;
        std::string dir;  // relative to the scratch directory
        std::string args;
        std::string exec, icon;
    };
    // Inside a snap, HOME is the private directory of one revision, here 12. The expected icon
    // path goes through "current" instead, which keeps pointing at the installed revision after an
    // update.
    const std::string snap_home = tmp_ + "/home/snap/orvalune/12";
    const std::vector<Case> cases = {
        {"snap: its private home, even with the real home known",
         {{"SNAP", "/snap/orvalune/12"},
          {"SNAP_NAME", "orvalune"},
          {"HOME", snap_home},
          {"SNAP_REAL_HOME", tmp_ + "/real"}},
         "/home/snap/orvalune/12",
         "",
         "Exec=orvalune",
         "Icon=/snap/orvalune/current/meta/gui/icon.png"},
        {"flatpak, unquoted",
         {{"FLATPAK_ID", "org.example.Orvalune"}},
         "/home",
         "",
         "Exec=flatpak run org.example.Orvalune",
         "Icon=org.example.Orvalune"},
        {"appimage, quoted, with arguments",
         {{"APPIMAGE", "/opt/apps/Orvalune-x86_64.AppImage"}, {"APPDIR", "/tmp/.mount_Orv"}},
         "/home",
         "--settings",
         "Exec=\"/opt/apps/Orvalune-x86_64.AppImage\" --settings",
         "Icon=orvalune"},
        {"plain: the real home wins over HOME without a snap",
         {{"SNAP_REAL_HOME", tmp_ + "/real"}},
         "/real",
         "",
         "Exec=\"" + own_exe() + "\"",
         "Icon=orvalune"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Clears what the previous case set. The default HOME comes next and the case's own
        // variables last, so the snap case can replace HOME.
        for (const char* v : kVars) unsetenv(v);
        setenv("HOME", home_.c_str(), 1);
        for (const auto& [k, v] : c.env) setenv(k, v.c_str(), 1);
        const std::string dir = tmp_ + c.dir + "/.config/autostart";
        EXPECT_EQ(autostart::directory(), dir);
        ASSERT_TRUE(autostart::set(true, c.args));
        const std::string text = read(dir + "/Orvalune.desktop");
        EXPECT_EQ(line_of(text, "Exec="), c.exec);
        EXPECT_EQ(line_of(text, "Icon="), c.icon);
        // Skipping the five characters of "Exec=" leaves the raw value: command() returns it with
        // its quotes and arguments still in place.
        EXPECT_EQ(autostart::command(), c.exec.substr(5));
        // Two of the cases use the same directory, so the entry must be gone before the next one
        // runs.
        ASSERT_TRUE(autostart::set(false, ""));
        EXPECT_FALSE(autostart::enabled());
        EXPECT_FALSE(fs::exists(dir + "/Orvalune.desktop"));
    }
}

TEST_F(Autostart, QuotingSurvivesTheWayBack) {
    const std::string path = tmp_ + "/My Apps/a\"b$c%d\\e`f.AppImage";
    // Two layers of escaping apply. Inside the quotes a backslash goes before a quote, dollar,
    // backtick or backslash, and then the desktop file format doubles every backslash. One quote
    // therefore ends up behind two backslashes, and one backslash becomes four. A percent sign is
    // doubled because a single one starts a field code.
    EXPECT_EQ(autostart::quoted(path), "\"" + tmp_ + R"(/My Apps/a\\"b\\$c%%d\\\\e\\`f.AppImage")");
    setenv("APPIMAGE", path.c_str(), 1);
    ASSERT_TRUE(autostart::set(true, "--hidden"));
    // Reading back must undo both layers and drop the argument.
    EXPECT_EQ(autostart::program_path(autostart::command()), path);
    // UTF-8 passes through untouched.
    EXPECT_EQ(autostart::quoted("/opt/Ørvalüne"), "\"/opt/Ørvalüne\"");
}

TEST_F(Autostart, ProgramPathFromHandWrittenEntries) {
    const struct {
        const char* exec;
        const char* path;
    } cases[] = {
        {"/usr/bin/orvalune --settings", "/usr/bin/orvalune"},
        {R"(/opt/My\sApps/x.AppImage)", "/opt/My"},
        {R"("/opt/a\sb/x.AppImage" --x)", "/opt/a b/x.AppImage"},
        {R"("/opt/100%%/x.AppImage")", "/opt/100%/x.AppImage"},
        {R"("/opt/unclosed.AppImage)", ""},
        {"", ""},
        {"trailing\\", "trailing\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(autostart::program_path(c.exec), c.path) << c.exec;
}

TEST_F(Autostart, MigrateRepairsOnlyAnEntryWhoseAppImageIsGone) {
    const std::string now = tmp_ + "/Orvalune-new.AppImage";
    std::ofstream(now) << "x";
    const std::string present = tmp_ + "/Orvalune-old.AppImage";
    std::ofstream(present) << "x";
    struct Case {
        const char* what;
        std::string exec;
        bool appimage_set;
        bool repaired;
    };
    // A repair needs all of this: APPIMAGE is set, the program in the entry no longer exists, and
    // its path has a slash and looks like an AppImage. That means either the ending in any letter
    // case or a mount directory as in the second case.
    const std::vector<Case> cases = {
        {"gone, with arguments", autostart::quoted(tmp_ + "/gone/Old 1%.APPIMAGE") + " --x", true,
         true},
        {"gone, mounted", "\"/tmp/.mount_Orvabc/usr/bin/orvalune\"", true, true},
        {"still there", autostart::quoted(present), true, false},
        {"not an AppImage", "\"/nowhere/bin/orvalune\"", true, false},
        {"no slash", "Gone.AppImage", true, false},
        {"not run as an AppImage", autostart::quoted(tmp_ + "/gone/Old.AppImage"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.appimage_set)
            setenv("APPIMAGE", now.c_str(), 1);
        else
            unsetenv("APPIMAGE");
        write_entry(c.exec);
        const std::string before = read(entry_);
        autostart::migrate();
        if (c.repaired) {
            // The new command is just the quoted current AppImage, so the old argument "--x" is
            // not carried over.
            EXPECT_EQ(autostart::command(), autostart::quoted(now));
            EXPECT_TRUE(logged("INFO  Autostart neu eingetragen, das Programm war nicht mehr da: " +
                               autostart::program_path(c.exec)));
        } else {
            // An entry that is left alone must keep its text exactly, not be rewritten with an
            // equal command.
            EXPECT_EQ(read(entry_), before);
        }
    }
    fs::remove(entry_);
    autostart::migrate();
    EXPECT_FALSE(fs::exists(entry_)) << "no entry, nothing to repair";
}

TEST_F(Autostart, UnwritableDirectoryLogsAndStaysOff) {
    fs::create_directories(home_);
    // A plain file where a directory is needed makes the call fail for root too, which removed
    // write permission would not.
    std::ofstream(home_ + "/.config") << "not a directory";
    EXPECT_FALSE(autostart::set(true, ""));
    EXPECT_FALSE(autostart::enabled());
    EXPECT_TRUE(logged("FEHLER Autostart nicht schreibbar: " + entry_));
    EXPECT_TRUE(logged("INFO  Autostart NICHT eingetragen"));
}

TEST_F(Autostart, ForeignFilesUnderTheNameAreNotWrittenThrough) {
    fs::create_directories(fs::path(entry_).parent_path());
    const std::string target = tmp_ + "/precious";
    std::ofstream(target) << "keep";
    // The link stands where the entry belongs, so an ordinary open for writing would follow it and
    // empty the target.
    fs::create_symlink(target, entry_);
    EXPECT_FALSE(autostart::set(true, ""));
    EXPECT_EQ(read(target), "keep");
    EXPECT_EQ(autostart::command(), "") << "a link is not read either";
    // Turning it off removes the link, not what it points at.
    EXPECT_TRUE(autostart::set(false, ""));
    // is_symlink looks at the link itself; exists would follow it to the target.
    EXPECT_FALSE(fs::is_symlink(entry_));
    EXPECT_EQ(read(target), "keep");

    // The link was removed above, so the name is free again. A plain blocking open of a FIFO waits
    // for the other end, and a mistake here would hang the test rather than fail it.
    ASSERT_EQ(mkfifo(entry_.c_str(), 0600), 0);
    EXPECT_FALSE(autostart::set(true, "")) << "a FIFO is refused without blocking";
    EXPECT_EQ(autostart::command(), "");
}

TEST_F(Autostart, RemovingAMissingEntrySucceeds) {
    // The wanted state is already reached, so this counts as success and is logged like a real
    // removal.
    EXPECT_TRUE(autostart::set(false, ""));
    EXPECT_TRUE(logged("INFO  Autostart entfernt"));
}

TEST_F(Autostart, NoHomeMeansNotAvailable) {
    const struct {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
    } cases[] = {
        {"nothing set", {}},
        {"empty HOME", {{"HOME", ""}}},
        {"snap without HOME", {{"SNAP", "/snap/x/1"}, {"SNAP_REAL_HOME", "/tmp"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unsetenv("HOME");
        for (const auto& [k, v] : c.env) setenv(k, v, 1);
        // Without a directory each call must give up silently, unlike the unwritable directory
        // above, which is logged.
        const std::size_t lines = logger::tail(1000).size();
        EXPECT_EQ(autostart::directory(), "");
        EXPECT_FALSE(autostart::enabled());
        EXPECT_FALSE(autostart::set(true, ""));
        EXPECT_FALSE(autostart::set(false, ""));
        EXPECT_EQ(autostart::command(), "");
        autostart::migrate();
        EXPECT_EQ(logger::tail(1000).size(), lines) << "no log lines";
        for (const char* v : kVars) unsetenv(v);
    }
}

}  // namespace
