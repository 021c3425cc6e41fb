// The check decides once per process whether it writes, so every case runs its drawing in a
// child process; this process never touches the drawing layer itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/internal/text_check.h"
#include "i18n/i18n.h"
#include "tests/gfx/surface.h"

namespace {

class TextCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* base = std::getenv("ORVL_TEST_RUN_DIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/textcheck-XXXXXX";
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        file_ = dir_ + "/check.txt";
        unsetenv("ORVL_TEXTCHECK");
    }
    void TearDown() override {
        unlink(file_.c_str());
        rmdir(dir_.c_str());
        unsetenv("ORVL_TEXTCHECK");
    }

    // Runs body in a fresh child; its return value is the exit status (0 = fine).
    int in_child(const std::function<int()>& body) {
        const pid_t pid = fork();
        if (pid == 0) {
            i18n::set_language("en");
            const int rc = gfx::init() ? body() : 90;
            gfx::shutdown();
            _exit(rc);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    std::vector<std::string> lines() {
        std::ifstream in(file_);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    bool exists() {
        struct stat st;
        return stat(file_.c_str(), &st) == 0;
    }

    std::string dir_;
    std::string file_;
};

// Whether the descriptor open on path is closed on exec; false when none is open.
bool open_close_on_exec(const std::string& path) {
    for (int fd = 0; fd < 1024; ++fd) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != path) continue;
        const int flags = fcntl(fd, F_GETFD);
        return flags >= 0 && (flags & FD_CLOEXEC) != 0;
    }
    return false;
}

// Draws what would produce every kind of line.
int draw_everything() {
    Surface s(300, 100);
    gfx::text({10, 10, 30, 20}, "Feedback loop", 14, 0xffffffff);
    gfx::text({10, 50, 200, 20}, "Mix", 14, 0xffffffff);
    gfx::text({10, 50, 200, 20}, "Mix", 14, 0xffffffff);
    gfx::occupy({10, 50, 40, 20});
    gfx::note_ellipsized("Resonance");
    return 0;
}

TEST_F(TextCheck, OffWithoutTheVariable) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        if (value != nullptr) setenv("ORVL_TEXTCHECK", value, 1);
        EXPECT_EQ(in_child([] { return gfx::check::on() ? 1 : draw_everything(); }), 0);
        EXPECT_FALSE(exists());
    }
}

TEST_F(TextCheck, DecidedOnceAtFirstUse) {
    EXPECT_EQ(in_child([this] {
                  if (gfx::check::on()) return 1;
                  setenv("ORVL_TEXTCHECK", file_.c_str(), 1);
                  return gfx::check::on() ? 2 : draw_everything();
              }),
              0);
    EXPECT_FALSE(exists());
}

TEST_F(TextCheck, UnopenableFileMeansOff) {
    setenv("ORVL_TEXTCHECK", (dir_ + "/missing/dir/check.txt").c_str(), 1);
    EXPECT_EQ(in_child([] { return gfx::check::on() ? 1 : draw_everything(); }), 0);
}

TEST_F(TextCheck, RealLayoutsProduceClipOverlapAndEllipsisLines) {
    setenv("ORVL_TEXTCHECK", file_.c_str(), 1);
    EXPECT_EQ(in_child([this] {
                  if (!gfx::check::on()) return 1;
                  // Programs started from the window must not inherit the file.
                  if (!open_close_on_exec(file_)) return 2;
                  return draw_everything();
              }),
              0);
    const auto got = lines();
    ASSERT_EQ(got.size(), 5u) << testing::PrintToString(got);
    // Clip of the first label: (10 - 2, 10 - 8.4, 30 + 4, 20 + 16.8).
    EXPECT_TRUE(std::regex_match(
        got[0],
        std::regex("CLIP\t8,2 34x37\ttinte 1[01],1[0-9]\\.\\.[0-9]+,[23][0-9]\tFeedback loop")))
        << got[0];
    EXPECT_TRUE(
        std::regex_match(got[1], std::regex("OVERLAP\tMix\t<->\tMix\t\\([0-9]+x[0-9]+ px\\)")))
        << got[1];
    EXPECT_TRUE(std::regex_match(got[2], std::regex("OVERLAP\t\\[Symbol\\]\t<->\tMix\t\\(.*")))
        << got[2];
    EXPECT_EQ(got[3], got[2]);  // the symbol covers both labels
    EXPECT_EQ(got[4], "ELLIPSIS\tResonance");

    // Appends, never truncates.
    EXPECT_EQ(in_child([] {
                  gfx::note_ellipsized(
                      "Gr\xC3\xBC\xC3\x9F"
                      "e");
                  return 0;
              }),
              0);
    const auto again = lines();
    ASSERT_EQ(again.size(), 6u);
    EXPECT_EQ(again[5],
              "ELLIPSIS\tGr\xC3\xBC\xC3\x9F"
              "e");
}

TEST_F(TextCheck, LabelInsideItsRectProducesNoLine) {
    setenv("ORVL_TEXTCHECK", file_.c_str(), 1);
    EXPECT_EQ(in_child([] {
                  Surface s(300, 100);
                  gfx::text({10, 10, 200, 30}, "Reverb", 14, 0xffffffff, gfx::Align::Center);
                  gfx::text({10, 50, 200, 30},
                            "Gr\xC3\xBC\xC3\x9F"
                            "e",
                            14, 0xffffffff);
                  gfx::text({10, 10, 200, 30}, "", 14, 0xffffffff);  // empty: nothing to report
                  gfx::text_wrapped({220, 10, 70, 80}, "Room size", 12, 0xffffffff);
                  return 0;
              }),
              0);
    EXPECT_TRUE(lines().empty()) << testing::PrintToString(lines());
}

TEST_F(TextCheck, ClipThresholdIsOneUnitOnEverySide) {
    setenv("ORVL_TEXTCHECK", file_.c_str(), 1);
    EXPECT_EQ(in_child([] {
                  const gfx::Rect clip{100, 100, 100, 20};
                  // Each ink is in its own frame so that none overlaps another.
                  const double inks[][4] = {
                      {110, 102, 91, 10},    // right edge 1 past: fine
                      {110, 102, 92, 10},    // 2 past: CLIP
                      {99, 102, 50, 10},     // left 1 past: fine
                      {98, 102, 50, 10},     // left 2 past: CLIP
                      {110, 98, 50, 10},     // top 2 past: CLIP
                      {110, 110, 50, 11.5},  // bottom 1.5 past: CLIP
                      {300, 102, 10, 10},    // wholly outside: CLIP, nothing to compare
                  };
                  for (const auto& i : inks) {
                      gfx::check::new_frame();
                      gfx::check::record(i[0], i[1], i[2], i[3], clip, "x");
                  }
                  gfx::check::record(0, 0, 0, 10, clip, "empty");  // no area: ignored
                  gfx::check::record(0, 0, 10, -1, clip, "empty");
                  return 0;
              }),
              0);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "CLIP\t100,100 100x20\ttinte 110,102..202,112\tx",
                           "CLIP\t100,100 100x20\ttinte 98,102..148,112\tx",
                           "CLIP\t100,100 100x20\ttinte 110,98..160,108\tx",
                           "CLIP\t100,100 100x20\ttinte 110,110..160,122\tx",
                           "CLIP\t100,100 100x20\ttinte 300,102..310,112\tx",
                       }));
}

TEST_F(TextCheck, OverlapsNeedMoreThanOneUnitAndForgetOccludedAndOldInks) {
    setenv("ORVL_TEXTCHECK", file_.c_str(), 1);
    EXPECT_EQ(in_child([] {
                  const gfx::Rect clip{0, 0, 500, 500};
                  gfx::check::record(0, 0, 10, 10, clip, "a");
                  gfx::check::record(9, 0, 10, 10, clip, "touch");  // 1 x 10: not reported
                  gfx::check::record(8, 5, 10, 10, clip, "b");  // 2 x 5 with a, 9 x 5 with touch
                  gfx::occlude({0, 0, 5, 5});                   // removes a only
                  gfx::check::record(0, 0, 10, 10, clip, "c");  // touches touch, overlaps b
                  Surface s(10, 10);                            // a new frame
                  gfx::check::record(0, 0, 30, 30, clip, "d");
                  // Ink cut to its clip before comparing: the visible parts do not meet.
                  gfx::check::record(40, 0, 50, 10, gfx::Rect{40, 0, 20, 10}, "e");
                  gfx::check::record(70, 0, 20, 10, clip, "f");
                  return 0;
              }),
              0);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "OVERLAP\tb\t<->\ta\t(2x5 px)",
                           "OVERLAP\tb\t<->\ttouch\t(9x5 px)",
                           "OVERLAP\tc\t<->\tb\t(2x5 px)",
                           "CLIP\t40,0 20x10\ttinte 40,0..90,10\te",
                       }));
}

}  // namespace
