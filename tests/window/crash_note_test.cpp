// A crash of one run and the note at the next start: the report mailed through the desktop's
// handler (a stand-in that records the address) or thrown away, and gone afterwards either way.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/version.h"
#include "tests/window/window_fixture.h"

namespace {

// Full view at 1180 x 780, dark theme: the note is 520 wide and centred, its send button in the
// accent colour ends 24 left of its right edge.
constexpr std::uint32_t kAccent = 0xa27bff;
constexpr int kNoteX = 330, kNoteW = 520;

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string percent_decode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Box {
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    bool found() const { return x1 >= x0 && (x1 - x0) > 20 && (y1 - y0) > 20; }
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// The send button: the bounds of the accent-coloured pixels inside the note's columns.
Box send_button(const win::Shot& s) {
    Box b;
    for (int y = 200; y < 700; ++y)
        for (int x = kNoteX; x < kNoteX + kNoteW; ++x)
            if (win::distance(s.px(x, y), kAccent) <= 40) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// The view behind the note is dimmed to near black: the window's left edge shows it.
bool dimmed(const win::Shot& s) {
    return s.count(2, 100, 10, 600, 0x040506, 6) > 5000;
}

class CrashNote : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        bin_ = std::string(getenv("ORVL_TEST_RUN_DIR") ? getenv("ORVL_TEST_RUN_DIR") : "/tmp") +
               "/crash-note-bin";
        std::filesystem::create_directories(bin_);
        opened_ = bin_ + "/opened.txt";
        std::filesystem::remove(opened_);
        std::ofstream script(bin_ + "/xdg-open");
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened_ << ".part'\nmv '" << opened_
               << ".part' '" << opened_ << "'\n";
        script.close();
        chmod((bin_ + "/xdg-open").c_str(), 0755);
    }
    std::vector<std::string> env() const {
        return {"PATH=" + bin_ + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")};
    }
    // One run that crashes; returns the report it left.
    std::string crash(win::App& app) {
        if (!app.start({}, env()) || app.wait_window() == 0 || !app.wait_log("Erstes Bild nach "))
            return "";
        app.signal(SIGSEGV);
        const int status = app.wait_exit();
        EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << status;
        return read(app.settings_dir() + "/crash_report.txt");
    }
    // The next run, with the note shown.
    ::testing::AssertionResult start_with_note(win::App& app, Box* send) {
        if (!app.start({}, env()) || app.wait_window() == 0)
            return ::testing::AssertionFailure() << "no window\n" << app.log();
        win::xdotool({"windowactivate", "--sync", std::to_string(app.window())});
        win::wait_settled(app.window());
        win::Shot shot;
        win::eventually(
            [&] {
                shot = app.shot();
                *send = send_button(shot);
                return shot.ok() && dimmed(shot) && send->found();
            },
            15000, 150);
        if (!dimmed(shot) || !send->found())
            return ::testing::AssertionFailure() << "no crash note\n" << app.log();
        return ::testing::AssertionSuccess();
    }

    std::string bin_, opened_;
};

TEST_F(CrashNote, SendMailsTheReportAndRemovesIt) {
    win::App first;
    const std::string report = crash(first);
    ASSERT_NE(report.find("Signal: SIGSEGV (Segmentation fault)"), std::string::npos) << report;

    win::App next(first.config_dir());
    Box send;
    ASSERT_TRUE(start_with_note(next, &send));
    EXPECT_TRUE(next.wait_log("Absturzbericht vom letzten Lauf gefunden: "));
    // Presses beside the buttons do nothing.
    win::click(next.window(), 100, 100);
    win::click(next.window(), kNoteX + 40, send.cy());
    win::point_at(next.window(), 1170, 770);
    EXPECT_FALSE(win::eventually([&] { return !dimmed(next.shot()); }, 1500));
    EXPECT_FALSE(exists(opened_));

    win::click(next.window(), send.cx(), send.cy());
    ASSERT_TRUE(win::eventually([&] { return exists(opened_); }, 10000)) << next.log();
    const std::string link = read(opened_);
    const std::string subject = std::string("Orvalune ") + version::kVersion + " (Build " +
                                version::kBuild + ") crash report";
    const std::size_t q = link.find('?');
    ASSERT_NE(q, std::string::npos) << link;
    EXPECT_EQ(link.rfind("mailto:", 0), 0u) << link;
    EXPECT_NE(link.substr(0, q).find('@'), std::string::npos) << link;
    const std::string query = link.substr(q + 1);
    const std::size_t amp = query.find("&body=");
    ASSERT_NE(amp, std::string::npos) << link;
    const std::string enc_subject = query.substr(0, amp), enc_body = query.substr(amp + 6);
    EXPECT_EQ(enc_subject, "subject=Orvalune%201.0.4%20%28Build%201052%29%20crash%20report");
    EXPECT_EQ(percent_decode(enc_subject.substr(8)), subject);
    // Nothing but unreserved characters and escapes: no blank, line break or raw UTF-8.
    for (char ch : enc_body)
        ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' ||
                    ch == '_' || ch == '~' || ch == '%')
            << "raw byte " << static_cast<int>(static_cast<unsigned char>(ch));
    const std::string body = percent_decode(enc_body);
    EXPECT_EQ(body.rfind(report + "\n--- Log ---\n", 0), 0u) << body;
    EXPECT_NE(body.find("Absturzbericht vom letzten Lauf gefunden: "), std::string::npos) << body;

    EXPECT_TRUE(win::eventually([&] { return !dimmed(next.shot()); }, 5000)) << "the note stayed";
    EXPECT_FALSE(exists(next.settings_dir() + "/crash_report.txt"));
    next.signal(SIGTERM);
    ASSERT_EQ(exit_code(next.wait_exit()), 0) << next.log();

    // The start after that has nothing to tell.
    win::App third(first.config_dir());
    ASSERT_TRUE(third.start({}, env()));
    ASSERT_NE(third.wait_window(), 0u);
    ASSERT_TRUE(third.wait_log("Erstes Bild nach "));
    EXPECT_FALSE(win::eventually([&] { return dimmed(third.shot()); }, 1500));
    EXPECT_EQ(third.log_count("Absturzbericht vom letzten Lauf gefunden: "), 0);
}

TEST_F(CrashNote, DiscardRemovesTheReportWithoutMail) {
    win::App first;
    ASSERT_NE(crash(first), "");
    win::App next(first.config_dir());
    Box send;
    ASSERT_TRUE(start_with_note(next, &send));
    // The discard button ends 10 left of the send button and is at least 36 wide.
    win::click(next.window(), send.x0 - 10 - 14, send.cy());
    EXPECT_TRUE(win::eventually([&] { return !dimmed(next.shot()); }, 5000)) << "the note stayed";
    EXPECT_FALSE(exists(next.settings_dir() + "/crash_report.txt"));
    EXPECT_FALSE(win::eventually([&] { return exists(opened_); }, 1000)) << read(opened_);
}

}  // namespace
