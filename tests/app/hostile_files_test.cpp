// The files of a start in odd states: a FIFO, a directory, a link, a dangling link, no
// permission, another owner, at each name the program opens; then a read-only directory, a full
// file system and a directory of another user. Every start runs in a child, as an ordinary user,
// with a time limit: it must end, by itself, with the refusal in its log and the last good
// settings still loadable afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/internal/single_instance.h"
#include "app/normal_start.h"
#include "audio/guard.h"
#include "settings/savecrypt.h"
#include "settings/settings.h"
#include "settings/text_format.h"
#include "support/logger.h"
#include "support/paths.h"
#include "tests/support/child_process.h"

namespace {

constexpr int kUser = 65534;   // the ordinary user every start runs as
constexpr int kOther = 12345;  // somebody else
constexpr int kLimitMs = 30000;
constexpr float kMainMix = 0.5f, kBackupMix = 0.25f, kNewMix = 0.61f;
const char kNotes[] = "meine Notizen\n";

enum class State { Fifo, Directory, Link, Dangling, Mode000, OtherOwner };

const char* state_name(State s) {
    switch (s) {
        case State::Fifo:
            return "FIFO";
        case State::Directory:
            return "directory";
        case State::Link:
            return "link";
        case State::Dangling:
            return "dangling link";
        case State::Mode000:
            return "mode 000";
        default:
            return "other owner";
    }
}

// Never blocks: what the program may have left under a name is not necessarily a file.
std::string slurp(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st {};
    std::string out;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buf[4096];
        for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<size_t>(n));
    } else {
        out = "(no regular file)";
    }
    close(fd);
    return out;
}

void spit(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

bool exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool is_regular(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Whether a line, without its time stamp, begins with want.
bool has_line(const std::vector<std::string>& lines, const std::string& want) {
    for (const std::string& l : lines)
        if (l.size() > 9 && l.compare(9, want.size(), want) == 0) return true;
    return false;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// The normal start without sound and window: watchdog, settings, log, crash report, lock, then
// a changed setting saved, as at the end of a run. The log lines go back through out_fd.
int start_and_save(int out_fd) {
    Settings s;
    normal_start::services({}, s);
    std::string report;
    normal_start::crash_report(&report);
    const bool held = single_instance::acquire(paths::config_dir());
    s.params.modules[fx::kReverb].mix = kNewMix;
    settings::save(s);
    guard::stop();
    logger::info("Beendet");
    logger::shutdown();
    std::string tail;
    for (const std::string& l : logger::tail(500)) tail += l + "\n";
    if (write(out_fd, tail.data(), tail.size()) != static_cast<ssize_t>(tail.size())) return 4;
    return held ? 0 : 3;
}

Settings record(float reverb_mix) {
    Settings s;
    s.params.modules[fx::kReverb].mix = reverb_mix;
    return s;
}

struct Case {
    State state;
    // Expected log lines ("{d}" stands for the directory), in the log file, or only in memory
    // where no file can exist.
    std::vector<std::string> lines;
    bool in_file;
    float mix_after;    // the reverb mix that loads afterwards
    float backup_mix;   // the backup's afterwards, or NAN where there is none
    bool gone = false;  // the odd object has been cleared away
};

// The start line proves a working log where nothing else is to be said.
const std::string kStart = "INFO  Orvalune 1.0.4 (Build 1052, ";
const float kNone = NAN;

class HostileFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners";
        char tmpl[] = "/tmp/orvl-hostile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base_ = tmpl;
        ASSERT_EQ(chmod(base_.c_str(), 0755), 0);
        notes_ = base_ + "/notes.txt";
        spit(notes_, kNotes);
        ASSERT_EQ(chown(notes_.c_str(), kUser, kUser), 0);
        home_ = base_;
    }
    void TearDown() override {
        paths::set_config_dir_for_selftest("");
        if (!mount_.empty()) umount2(mount_.c_str(), MNT_DETACH);
        std::error_code ec;
        if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    }

    // A fresh configuration directory under home_ with a good main file and an older backup,
    // all the user's.
    void fresh_dir() {
        dir_ = home_ + "/Orvalune";
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
        paths::set_config_dir_for_selftest(dir_);
        ASSERT_TRUE(settings::save(record(kBackupMix)));
        ASSERT_TRUE(settings::save(record(kMainMix)));
        paths::set_config_dir_for_selftest("");
        give_to(kUser);
    }
    void give_to(int uid) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir_))
            ASSERT_EQ(lchown(e.path().c_str(), uid, uid), 0);
        ASSERT_EQ(lchown(dir_.c_str(), uid, uid), 0);
    }

    ChildResult start() {
        const std::string home = home_;
        return run_child(
            [&home](int fd) {
                setenv("XDG_CONFIG_HOME", home.c_str(), 1);
                setenv("HOME", home.c_str(), 1);
                return start_and_save(fd);
            },
            kLimitMs, kUser);
    }

    // Puts the odd object in place of name; a regular file there keeps its content.
    void make(const std::string& name, State state) {
        const std::string p = dir_ + "/" + name;
        if (state == State::Mode000 || state == State::OtherOwner) {
            if (!is_regular(p)) spit(p, "1\n");
            ASSERT_EQ(chown(p.c_str(), state == State::OtherOwner ? kOther : kUser, kUser), 0);
            ASSERT_EQ(chmod(p.c_str(), state == State::OtherOwner ? 0600 : 0), 0);
            return;
        }
        unlink(p.c_str());
        switch (state) {
            case State::Fifo:
                ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
                break;
            case State::Directory:
                ASSERT_EQ(mkdir(p.c_str(), 0700), 0);
                spit(p + "/inside", "x");
                break;
            case State::Link:
                ASSERT_EQ(symlink(notes_.c_str(), p.c_str()), 0);
                break;
            default:
                ASSERT_EQ(symlink((base_ + "/nirgends").c_str(), p.c_str()), 0);
                break;
        }
        give_to(kUser);
    }

    std::vector<std::string> file_lines() const {
        const std::string log = dir_ + "/Orvalune.log";
        return is_regular(log) ? split_lines(slurp(log)) : std::vector<std::string>{};
    }
    float backup_mix() const {
        std::string plain;
        if (savecrypt::decrypt(slurp(dir_ + "/settings.dat.bak"), &plain) != 0) return -1.0f;
        Settings s;
        settings::deserialize(plain, &s);
        return s.params.modules[fx::kReverb].mix;
    }
    // As root, where no permission stands in the way: what the user's next start would get
    // once the odd object is gone or refused.
    float loaded_mix() {
        paths::set_config_dir_for_selftest(dir_);
        const float mix = settings::load().params.modules[fx::kReverb].mix;
        paths::set_config_dir_for_selftest("");
        return mix;
    }

    void check(const ChildResult& r, const Case& c, const std::string& name = "") {
        ASSERT_TRUE(r.exited_ok()) << r.describe() << "\n" << r.err;
        const std::vector<std::string> got = c.in_file ? file_lines() : split_lines(r.out);
        for (const std::string& line : c.lines) {
            const std::string want = replace_all(line, "{d}", dir_);
            EXPECT_TRUE(has_line(got, want))
                << "missing: " << want << "\nlog" << (c.in_file ? " file" : " in memory") << ":\n"
                << (c.in_file ? slurp(dir_ + "/Orvalune.log") : r.out);
        }
        const std::string log = slurp(dir_ + "/Orvalune.log");
        EXPECT_EQ(log.find('\0'), std::string::npos);
        EXPECT_EQ(slurp(notes_), kNotes);  // no write followed a link
        EXPECT_FALSE(exists(base_ + "/nirgends"));
        if (!std::isnan(c.backup_mix)) {
            EXPECT_FLOAT_EQ(backup_mix(), c.backup_mix);
        }
        if (c.gone) {
            EXPECT_FALSE(exists(dir_ + "/" + name));
        }
        EXPECT_FLOAT_EQ(loaded_mix(), c.mix_after);
    }

    void run_table(const std::string& name, bool without_main, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(state_name(c.state)) + " at " + name);
            fresh_dir();
            if (without_main) unlink((dir_ + "/settings.dat").c_str());
            make(name, c.state);
            check(start(), c, name);
        }
    }

    std::string base_, home_, dir_, notes_, mount_;
};

TEST_F(HostileFiles, SettingsFile) {
    const std::string odd =
        "WARN  Einstellungen keine gewoehnliche Datei, uebergangen: {d}/settings.dat";
    const std::string denied = "WARN  Einstellungen nicht lesbar, uebergangen: {d}/settings.dat";
    // An unreadable main file must not push the readable backup out.
    const std::string kept =
        "WARN  Einstellungen nicht lesbar, nicht zur Sicherung gemacht: {d}/settings.dat";
    const std::string restored = "WARN  Einstellungen aus der Sicherung geladen";
    run_table(
        "settings.dat", false,
        {
            {State::Fifo, {odd, restored}, true, kNewMix, kBackupMix},
            // Nothing can replace a directory: the save fails, the backup still serves.
            {State::Directory,
             {odd, restored, "FEHLER Einstellungen nicht ersetzbar"},
             true,
             kBackupMix,
             kBackupMix},
            // The link to a file of notes is read, found unsealed and set aside; the notes
            // stay as they are.
            {State::Link,
             {"WARN  Einstellungen beschaedigt — beiseitegelegt als {d}/settings.dat.manipuliert",
              restored},
             true,
             kNewMix,
             kBackupMix},
            {State::Dangling, {restored}, true, kNewMix, kBackupMix},
            {State::Mode000, {denied, restored, kept}, true, kNewMix, kBackupMix},
            {State::OtherOwner, {denied, restored, kept}, true, kNewMix, kBackupMix},
        });
}

TEST_F(HostileFiles, BackupFile) {
    const std::string odd =
        "WARN  Einstellungen keine gewoehnliche Datei, uebergangen: {d}/settings.dat.bak";
    const std::string denied =
        "WARN  Einstellungen nicht lesbar, uebergangen: {d}/settings.dat.bak";
    // Without a main file the backup is opened; the child's save then makes the only good file.
    run_table("settings.dat.bak", true,
              {
                  {State::Fifo, {odd}, true, kNewMix, kNone},
                  {State::Directory, {odd}, true, kNewMix, kNone},
                  // A backup that opens but is no sealed file counts as damaged: not reported.
                  {State::Link, {kStart}, true, kNewMix, kNone},
                  {State::Dangling, {kStart}, true, kNewMix, kNone},
                  {State::Mode000, {denied}, true, kNewMix, kNone},
                  {State::OtherOwner, {denied}, true, kNewMix, kNone},
              });
}

// Whatever lies under the old temporary name is neither opened nor followed: each save writes a
// file of its own, and clears such leftovers away afterwards.
TEST_F(HostileFiles, TemporaryFile) {
    std::vector<Case> cases;
    for (State s : {State::Fifo, State::Directory, State::Link, State::Dangling, State::Mode000,
                    State::OtherOwner})
        cases.push_back({s, {kStart}, true, kNewMix, kMainMix, s != State::Directory});
    run_table("settings.dat.tmp", false, cases);
}

TEST_F(HostileFiles, LogFile) {
    const std::string odd = "WARN  Protokolldatei keine gewoehnliche Datei: {d}/Orvalune.log";
    const std::string link = "WARN  Protokolldatei ist ein symbolischer Verweis: {d}/Orvalune.log";
    const std::string denied = "WARN  Protokolldatei nicht beschreibbar: {d}/Orvalune.log";
    // The start holds the single-instance lock, so it moves the odd object to Orvalune.log.1
    // and starts a file of its own, which then tells what it found. A directory stays.
    run_table("Orvalune.log", false,
              {
                  {State::Fifo, {odd}, true, kNewMix, kMainMix},
                  {State::Directory, {odd}, false, kNewMix, kMainMix},
                  {State::Link, {link}, true, kNewMix, kMainMix},
                  {State::Dangling, {link}, true, kNewMix, kMainMix},
                  {State::Mode000, {denied}, true, kNewMix, kMainMix},
                  {State::OtherOwner, {denied}, true, kNewMix, kMainMix},
              });
}

TEST_F(HostileFiles, LockFile) {
    const std::string tail = ", ohne Schutz vor zweitem Start: {d}/Orvalune.lock";
    run_table(
        "Orvalune.lock", false,
        {
            {State::Fifo,
             {"WARN  Sperrdatei keine gewoehnliche Datei" + tail},
             true,
             kNewMix,
             kMainMix},
            {State::Directory,
             {"WARN  Sperrdatei keine gewoehnliche Datei" + tail},
             true,
             kNewMix,
             kMainMix},
            {State::Link,
             {"WARN  Sperrdatei ist ein symbolischer Verweis" + tail},
             true,
             kNewMix,
             kMainMix},
            {State::Dangling,
             {"WARN  Sperrdatei ist ein symbolischer Verweis" + tail},
             true,
             kNewMix,
             kMainMix},
            {State::Mode000, {"WARN  Sperrdatei nicht zu oeffnen" + tail}, true, kNewMix, kMainMix},
            {State::OtherOwner,
             {"WARN  Sperrdatei nicht zu oeffnen" + tail},
             true,
             kNewMix,
             kMainMix},
        });
}

// The report is offered for mailing: a link must not bring another file into it.
TEST_F(HostileFiles, CrashReport) {
    const std::string path = ", uebergangen: {d}/crash_report.txt";
    run_table(
        "crash_report.txt", false,
        {
            {State::Fifo,
             {"WARN  Absturzbericht keine gewoehnliche Datei" + path},
             true,
             kNewMix,
             kMainMix},
            {State::Directory,
             {"WARN  Absturzbericht keine gewoehnliche Datei" + path},
             true,
             kNewMix,
             kMainMix},
            {State::Link,
             {"WARN  Absturzbericht ist ein symbolischer Verweis" + path},
             true,
             kNewMix,
             kMainMix},
            {State::Dangling,
             {"WARN  Absturzbericht ist ein symbolischer Verweis" + path},
             true,
             kNewMix,
             kMainMix},
            {State::Mode000, {"WARN  Absturzbericht nicht lesbar" + path}, true, kNewMix, kMainMix},
            {State::OtherOwner,
             {"WARN  Absturzbericht nicht lesbar" + path},
             true,
             kNewMix,
             kMainMix},
        });
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = 0; (p = text.find(what, p)) != std::string::npos; p += what.size()) ++n;
    return n;
}

const std::string kNotStored = " — Einstellungen und Protokoll werden nicht gespeichert\n";

// A damaged main file cannot be set aside, and the log says so instead of claiming it was.
TEST_F(HostileFiles, ReadOnlyDirectory) {
    fresh_dir();
    spit(dir_ + "/settings.dat", "kaputt");
    spit(dir_ + "/Orvalune.log", "");  // something to append to
    give_to(kUser);
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    const ChildResult r = start();
    EXPECT_EQ(count(r.err, "Konfigurationsordner nicht benutzbar: " + dir_ + kNotStored), 1u)
        << r.err;
    EXPECT_EQ(slurp(dir_ + "/settings.dat"), "kaputt");
    check(r, {State::Directory,
              {"WARN  Einstellungen beschaedigt — nicht beiseitegelegt: {d}/settings.dat",
               "WARN  Einstellungen aus der Sicherung geladen",
               "FEHLER Einstellungen nicht schreibbar: {d}/settings.dat.tmp."},
              true,
              kBackupMix,
              kBackupMix});
}

// The save fails for want of space; the files before it stay whole, no temporary file remains.
TEST_F(HostileFiles, FullFileSystem) {
    const std::string mnt = base_ + "/voll";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    mount_ = mnt;
    home_ = mnt;
    fresh_dir();
    spit(dir_ + "/Orvalune.log", "alte Zeile\n");
    give_to(kUser);
    // Full up to two pages: room for the lock file's process id and a new log, not for settings.
    const int fd = open((mnt + "/fuellung").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const std::string page(4096, 'f');
    off_t size = 0;
    while (write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) size += 4096;
    ASSERT_EQ(ftruncate(fd, size - 2 * 4096), 0);
    close(fd);
    check(start(), {State::Directory,
                    {"FEHLER Einstellungen nicht schreibbar: {d}/settings.dat.tmp."},
                    true,
                    kMainMix,
                    kBackupMix});
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// Left behind by a run under sudo: nothing in it can be used, and the console says so once.
TEST_F(HostileFiles, DirectoryOfAnotherUser) {
    fresh_dir();
    give_to(0);
    const ChildResult r = start();
    EXPECT_EQ(count(r.err, "Konfigurationsordner nicht benutzbar: " + dir_ +
                               " (gehoert einem anderen Benutzer)" + kNotStored),
              1u)
        << r.err;
    check(r, {State::OtherOwner,
              {"WARN  Einstellungen nicht lesbar, uebergangen: {d}/settings.dat",
               "WARN  Protokolldatei nicht beschreibbar: {d}/Orvalune.log",
               "FEHLER Einstellungen nicht schreibbar: {d}/settings.dat.tmp."},
              false,
              kMainMix,
              kBackupMix});
}

}  // namespace
