/*
 * Checks the crash handler by letting child processes really die of a signal and reading the
 * report they leave behind. The fixture points XDG_RUNTIME_DIR at a fresh directory; a child
 * inherits that environment, so the parent finds the report there once the child is dead. The
 * parent then plays the next start: install() works out the first path again, set_report_path()
 * moves a waiting report to its final place, and pending_report() and clear_report() read and
 * remove it. Handler paths and environment variables belong to the whole process, so each test
 * sets up those it relies on.
 */
#include "support/crash_handler.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/logger.h"
#include "tests/support/child_process.h"

namespace {

// A file that cannot be opened gives an empty string, just like an empty file; where the
// difference matters the tests ask exists().
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces old content. The temporary stream is closed at the end of the statement, so the text is
// in the file when this returns.
void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// lstat does not follow links, so a symbolic link counts as existing in its own right, even with
// no target.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

class CrashHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvl-crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // The handler turns some of these into report lines and paths. Values inherited from a
        // desktop session would break the checks that such lines are absent.
        for (const char* v : {"XDG_RUNTIME_DIR", "TMPDIR", "SNAP_REVISION", "XDG_CURRENT_DESKTOP",
                              "XDG_SESSION_TYPE"})
            unsetenv(v);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        // install() replaced the fatal-signal actions of this process; give them back.
        for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP}) signal(sig, SIG_DFL);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    // In a forked child: install, optionally name the log, raise sig. The child must die of it.
    void crash(int sig, const char* log_path) {
        // KilledBySignal looks at the wait status, so a handler that writes its report and then
        // exits normally fails here. The empty pattern accepts whatever the child prints to
        // stderr.
        EXPECT_EXIT(crash_here(sig, log_path), ::testing::KilledBySignal(sig), "");
    }
    // Static, so that the captureless lambda given to run_child can call it too. It must run in a
    // child, since the limit, the handlers and the signal all hit the calling process.
    static void crash_here(int sig, const char* log_path) {
        // Keeps the deliberate crashes from leaving core files.
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        crash_handler::install();
        if (log_path) crash_handler::set_log_path(log_path);
        raise(sig);
    }

    std::string dir_;
};

TEST_F(CrashHandler, ReportPiecesInOrderForEachSignal) {
    struct Case {
        int sig;
        const char* text;
    } cases[] = {{SIGSEGV, "SIGSEGV (Segmentation fault)"},
                 {SIGABRT, "SIGABRT (Abort)"},
                 {SIGFPE, "SIGFPE (Floating point exception)"},
                 {SIGBUS, "SIGBUS (Bus error)"},
                 {SIGILL, "SIGILL (Illegal instruction)"},
                 {SIGTRAP, "SIGTRAP (Trap - usually a fatal GLib/GTK error)"}};
    utsname u;
    ASSERT_EQ(uname(&u), 0);
    const std::string system =
        std::string("System: ") + u.sysname + " " + u.release + " " + u.machine + "\n";
    // Each case writes to this same path. The header at offset 0 and the end mark at the very end
    // show that a new report replaces the last one instead of being appended.
    const std::string path = dir_ + "/Orvalune_crash.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        long before = static_cast<long>(time(nullptr));
        crash(c.sig, "/home/u/.config/Orvalune/Orvalune.log");
        std::string r = slurp(path);
        const std::string head = std::string("=== Orvalune crash report ===\n") +
                                 "Version: 1.0.4 (Build 1052)\n" + "Signal: " + c.text +
                                 "\nTime (unix): ";
        // Must stop the test on failure: the next line uses head.size() as an offset into r, which
        // a shorter report would not have.
        ASSERT_EQ(r.compare(0, head.size(), head), 0) << r;
        // atol stops at the newline behind the number. Both clocks count whole seconds; the 5
        // seconds of slack cover a slow child.
        long t = std::atol(r.c_str() + head.size());
        EXPECT_GE(t, before);
        EXPECT_LE(t, before + 5);

        size_t sys = r.find("\n" + system);
        size_t bt = r.find("\n\nBacktrace:\n");
        size_t log = r.find(
            "\nLog (written up to the crash):\n  /home/u/.config/Orvalune/Orvalune.log"
            "\n=== end of report ===\n");
        ASSERT_NE(sys, std::string::npos);
        ASSERT_NE(bt, std::string::npos);
        ASSERT_NE(log, std::string::npos);
        EXPECT_LT(sys, bt);
        EXPECT_LT(bt, log);
        // Position plus length of the closing block equals the file size, so nothing follows the
        // end mark.
        EXPECT_EQ(
            log + std::strlen("\nLog (written up to the crash):\n  "
                              "/home/u/.config/Orvalune/Orvalune.log\n=== end of report ===\n"),
            r.size());
        // At least the handler's own frame and the raise.
        std::string frames = r.substr(bt + 13, log - bt - 13);
        // The 13 skipped characters are the length of "\n\nBacktrace:\n" (2 + 10 + 1). The piece
        // ends before the newline that opens the log block, so that one is not counted as a frame.
        EXPECT_GE(std::count(frames.begin(), frames.end(), '\n'), 2) << frames;
        EXPECT_EQ(r.find("Snap revision"), std::string::npos);
        EXPECT_EQ(r.find("Desktop:"), std::string::npos);
    }
}

TEST_F(CrashHandler, OptionalLinesAndUnknownLog) {
    setenv("SNAP_REVISION", "77", 1);
    setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    setenv("XDG_SESSION_TYPE", "x11", 1);
    // With a null log path set_log_path() is not called at all, which is what gives "(unknown)"
    // below.
    crash(SIGSEGV, nullptr);
    std::string r = slurp(dir_ + "/Orvalune_crash.txt");
    EXPECT_NE(r.find("Version: 1.0.4 (Build 1052)\nSnap revision: 77\nSignal: SIGSEGV"),
              std::string::npos)
        << r;
    // Searched as one piece, so the two lines must stand together, in this order, directly before
    // the backtrace.
    size_t desk = r.find("\nDesktop: XFCE\nSession: x11\n\nBacktrace:\n");
    EXPECT_NE(desk, std::string::npos) << r;
    EXPECT_LT(r.find("\nSystem: "), desk);
    EXPECT_NE(r.find("\nLog (written up to the crash):\n  (unknown)\n=== end of report ===\n"),
              std::string::npos)
        << r;

    // An empty variable counts as unset.
    setenv("SNAP_REVISION", "", 1);
    crash(SIGABRT, nullptr);
    EXPECT_EQ(slurp(dir_ + "/Orvalune_crash.txt").find("Snap revision"), std::string::npos);
}

// XDG_RUNTIME_DIR comes first, then TMPDIR, then /tmp, and an empty value is passed over like a
// missing one. Nothing crashes here, so the directories need not exist. The loop also relies on
// install() reading the environment anew at each call.
TEST_F(CrashHandler, FirstReportPath) {
    struct Case {
        const char* runtime;
        const char* tmpdir;
        std::string expect;
    } cases[] = {{"/run/user/5", "/var/tmp", "/run/user/5/Orvalune_crash.txt"},
                 {"", "/var/tmp", "/var/tmp/Orvalune_crash.txt"},
                 {nullptr, nullptr, "/tmp/Orvalune_crash.txt"},
                 {"", "", "/tmp/Orvalune_crash.txt"}};
    for (const auto& c : cases) {
        // A null entry means "not set", so the value of the previous case has to go first.
        unsetenv("XDG_RUNTIME_DIR");
        unsetenv("TMPDIR");
        if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
        crash_handler::install();
        EXPECT_EQ(crash_handler::report_path(), c.expect);
    }
    // Overlong paths are cut, not overrun.
    crash_handler::set_report_path(std::string(3000, 'x'));
    EXPECT_EQ(crash_handler::report_path(), std::string(1023, 'x'));
}

// A crash before the configuration directory was known is found there at the next start,
// also when the runtime directory is another file system (as tmpfs usually is).
TEST_F(CrashHandler, EarlyReportMovesToFinalPath) {
    std::string conf = dir_ + "/conf";
    ASSERT_EQ(mkdir(conf.c_str(), 0700), 0);
    crash(SIGSEGV, nullptr);
    ASSERT_TRUE(exists(dir_ + "/Orvalune_crash.txt"));

    crash_handler::install();  // the next start
    // This call does the move. It needs install() before it, which sets the first path where the
    // report is looked for.
    crash_handler::set_report_path(conf + "/crash_report.txt");
    EXPECT_FALSE(exists(dir_ + "/Orvalune_crash.txt"));
    std::string text;
    ASSERT_TRUE(crash_handler::pending_report(&text));
    EXPECT_EQ(text.rfind("=== Orvalune crash report ===\nVersion:", 0), 0u);
    EXPECT_EQ(text, slurp(conf + "/crash_report.txt"));
    // A null pointer only asks whether there is a report.
    EXPECT_TRUE(crash_handler::pending_report(nullptr));  // stays until cleared
    crash_handler::clear_report();
    EXPECT_FALSE(crash_handler::pending_report(&text));
    EXPECT_FALSE(exists(conf + "/crash_report.txt"));

    // rename() cannot cross file systems (it fails with EXDEV), so the move needs another way
    // there. Equal device numbers would only repeat the case above.
    struct stat a, b;
    ASSERT_EQ(stat("/dev/shm", &a), 0);
    ASSERT_EQ(stat(dir_.c_str(), &b), 0);
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "no second file system for the cross-device move";
    char tmpl[] = "/dev/shm/orvl-crash-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string shm = tmpl;
    setenv("XDG_RUNTIME_DIR", shm.c_str(), 1);
    // Another signal than before, so the text found below cannot be the first report.
    crash(SIGBUS, nullptr);
    crash_handler::install();
    crash_handler::set_report_path(conf + "/crash_report.txt");
    EXPECT_FALSE(exists(shm + "/Orvalune_crash.txt"));
    ASSERT_TRUE(crash_handler::pending_report(&text));
    EXPECT_NE(text.find("Signal: SIGBUS (Bus error)\n"), std::string::npos);
    // Works only on an empty directory, which it is once the report has moved. TearDown removes
    // dir_ alone.
    rmdir(shm.c_str());
}

TEST_F(CrashHandler, PendingReportEdges) {
    std::string path = dir_ + "/crash_report.txt";
    crash_handler::set_report_path(path);
    // A marker: a call that returns false must leave the caller's string alone.
    std::string text = "untouched";
    EXPECT_FALSE(crash_handler::pending_report(&text));  // missing
    spit(path, "");
    EXPECT_FALSE(crash_handler::pending_report(&text));  // empty
    EXPECT_EQ(text, "untouched");
    spit(path, std::string(600000, 'r'));
    // The content is replaced, not extended: with "untouched" still in front the size would be 9
    // larger. 0x40000 is 262144, one more than 0x3FFFF, so 600000 bytes are cut there.
    ASSERT_TRUE(crash_handler::pending_report(&text));
    EXPECT_EQ(text.size(), 0x40000u);  // reading stops after the block that passed 0x3FFFF
    crash_handler::clear_report();
    crash_handler::clear_report();  // nothing there any more: harmless
    EXPECT_FALSE(exists(path));
}

// The first report path may be in a shared directory: a planted link is not followed, and a
// file that is not ours is not taken along into the configuration directory.
TEST_F(CrashHandler, ForeignFilesAtTheFirstPath) {
    std::string target = dir_ + "/victim";
    spit(target, "keep");
    ASSERT_EQ(symlink(target.c_str(), (dir_ + "/Orvalune_crash.txt").c_str()), 0);
    // The child must still die of its signal although it cannot leave a report.
    crash(SIGSEGV, nullptr);
    EXPECT_EQ(slurp(target), "keep");

    crash_handler::install();
    crash_handler::set_report_path(dir_ + "/crash_report.txt");
    EXPECT_FALSE(exists(dir_ + "/crash_report.txt"));  // a link is not a report
    EXPECT_TRUE(exists(dir_ + "/Orvalune_crash.txt"));
}

// Anyone may put a FIFO or a file of their own at the first report path in /tmp: the dying
// process neither blocks on it nor writes into it. A directory at the final path is neither
// offered as a report nor removed.
TEST_F(CrashHandler, OddObjectsAtTheReportPaths) {
    const std::string first = dir_ + "/Orvalune_crash.txt";
    ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
    // Opening a FIFO for writing normally waits for a reader. run_child has a limit, so a stuck
    // child shows up as not finished, where EXPECT_EXIT would wait with it.
    const ChildResult r = run_child(
        [](int) {
            crash_here(SIGSEGV, nullptr);
            // Reached only if the signal did not end the child; the normal exit then fails the
            // WIFSIGNALED check.
            return 0;
        },
        30000);
    ASSERT_TRUE(r.finished) << "blocked on the FIFO";
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGSEGV) << r.describe();

    // Only root can give a file to another user. Root could also write to it regardless of its
    // mode, so unchanged text shows that the handler itself declines the file.
    if (geteuid() == 0) {
        // The FIFO has to go first, or spit() would block on opening it.
        unlink(first.c_str());
        spit(first, "fremd");
        ASSERT_EQ(chown(first.c_str(), 12345, 12345), 0);
        crash(SIGABRT, nullptr);
        EXPECT_EQ(slurp(first), "fremd");
    }

    const std::string final_path = dir_ + "/crash_report.txt";
    ASSERT_EQ(mkdir(final_path.c_str(), 0700), 0);
    crash_handler::set_report_path(final_path);
    EXPECT_FALSE(crash_handler::pending_report(nullptr));
    // Guards the index below. The warning has to be the newest line in the log's memory copy.
    ASSERT_FALSE(logger::tail(1).empty());
    EXPECT_NE(logger::tail(1)[0].find("WARN  Absturzbericht keine gewoehnliche Datei, "
                                      "uebergangen: " +
                                      final_path),
              std::string::npos);
    // The directory is empty, so rmdir() or remove() would succeed on it; that it survives shows
    // neither is applied.
    crash_handler::clear_report();
    EXPECT_TRUE(exists(final_path));
}

}  // namespace
