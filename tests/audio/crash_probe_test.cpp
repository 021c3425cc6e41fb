// A fatal signal in the running program: the report is written, the watchdog hands the sound
// back, and the next start finds the report.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/audio/probe_session.h"
#include "tests/audio/rig_fixture.h"
#include "tests/audio/rig_util.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class CrashProbe : public RigTest {
  protected:
    void SetUp() override {
        RigTest::SetUp();
        // A skip or fatal failure inside the base SetUp only leaves that function, so it has to be
        // checked again here. config_ then stays empty and TearDown has no directory to delete.
        if (IsSkipped() || HasFatalFailure()) return;
        const char* run = getenv("ORVL_TEST_RUN_DIR");
        // mkdtemp writes the final name over the X's in place. config_ takes the name only after
        // that succeeded, so it is either empty or an existing directory.
        std::string tmpl = std::string(run && *run ? run : "/tmp") + "/crash-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        config_ = tmpl;
    }
    void TearDown() override {
        if (!config_.empty()) rig::run({"rm", "-rf", config_});
        if (rig::available()) rig::control("reset");
        RigTest::TearDown();
    }
    std::string config_;
};

TEST_F(CrashProbe, ReportWrittenSoundRestoredFoundAtNextStart) {
    const std::string dir = config_ + "/Orvalune";
    {
        probe::Session s;
        ASSERT_TRUE(s.start({}, config_));
        ASSERT_TRUE(s.wait_running(true, 10000));
        // Without the takeover first, the check for "speakers" after the crash would pass with
        // nothing handed back.
        ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 5000));
        ASSERT_TRUE(s.send("crash"));
        int st = s.proc().wait(10000);
        ASSERT_NE(st, -1);
        ASSERT_TRUE(WIFSIGNALED(st));
        EXPECT_EQ(WTERMSIG(st), SIGSEGV);  // the signal took its normal course after the report

        // The process has already ended here, so the hand-back comes from outside it and may lag a
        // little, hence the polling.
        EXPECT_TRUE(rig::wait_until(
            [] { return rig::default_sink() == "speakers" && !rig::has_sink("orvalune"); }, 2000))
            << "default " << rig::default_sink();
    }

    std::string report = slurp(dir + "/crash_report.txt");
    // rfind with position 0 tests for a prefix. The version is spelled out, so this line has to
    // change along with the program's version.
    EXPECT_EQ(report.rfind("=== Orvalune crash report ===\nVersion: 1.0.4 (Build 1052)\n", 0), 0u)
        << report;
    EXPECT_NE(report.find("\nSignal: SIGSEGV (Segmentation fault)\nTime (unix): "),
              std::string::npos);
    EXPECT_NE(report.find("\nSystem: Linux "), std::string::npos);
    size_t bt = report.find("\nBacktrace:\n");
    size_t log = report.find("\nLog (written up to the crash):\n  " + dir + "/Orvalune.log\n");
    ASSERT_NE(bt, std::string::npos);
    ASSERT_NE(log, std::string::npos);
    // The heading itself takes 12 characters, so a distance above 40 leaves at least 29 for
    // frames.
    EXPECT_GT(log - bt, 40u) << "no frames";
    EXPECT_TRUE(report.ends_with("\n=== end of report ===\n"));

    probe::Session next;
    ASSERT_TRUE(next.start({"--off"}, config_));
    ASSERT_TRUE(next.wait_running(false, 10000));
    EXPECT_EQ(
        next.log_count("Absturzbericht vom letzten Lauf gefunden: " + dir + "/crash_report.txt"), 1)
        << next.log();
    EXPECT_TRUE(next.quit());
}

}  // namespace
