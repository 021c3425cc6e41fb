// A self-test cut short by Ctrl-C, a kill, a hang-up or a closed pipe (`--selftest | head`)
// takes its scratch directory with it.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/internal/selftest_settings.h"
#include "tests/support/child_process.h"

namespace {

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        out.push_back(e.path().filename().string());
    return out;
}

// Reads from fd until a whole line has come, or the deadline passes.
bool read_line(int fd, long long deadline) {
    char c;
    while (child_now_ms() < deadline) {
        struct pollfd p {
            fd, POLLIN, 0
        };
        if (poll(&p, 1, 100) != 1) continue;
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
    }
    return false;
}

TEST(SelftestScratch, RemovedWhenTheRunIsCutShort) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a private /tmp";
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(strsignal(sig));
        // The child sees this directory as its /tmp, so the scratch directory it makes there is
        // its own, whatever else runs on the machine.
        char tmpl[] = "/tmp/orvl-scratchtest-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        const std::string tmp = tmpl;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(out[0]);
            if (unshare(CLONE_NEWNS) != 0 ||
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(tmp.c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0)
                _exit(77);
            dup2(out[1], STDOUT_FILENO);
            close(out[1]);
            _exit(selftest::settings_checks());
        }
        ASSERT_GT(pid, 0);
        close(out[1]);
        const long long deadline = child_now_ms() + 60000;
        // The first check's line: the scratch directory is in use. Hold the run there.
        const bool started = read_line(out[0], deadline);
        kill(pid, SIGSTOP);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
            rmdir(tmp.c_str());
            GTEST_SKIP() << "no private mount namespace here";
        }
        ASSERT_TRUE(started && WIFSTOPPED(status));
        const std::vector<std::string> during = entries(tmp);
        ASSERT_EQ(during.size(), 1u);
        EXPECT_EQ(during[0].rfind("orvl-selftest-", 0), 0u) << during[0];
        EXPECT_FALSE(entries(tmp + "/" + during[0]).empty());

        if (sig == SIGPIPE)
            close(out[0]);  // the reader goes away, as head does; the next line breaks the pipe
        else
            kill(pid, sig);
        kill(pid, SIGCONT);
        bool ended = false;
        while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && child_now_ms() < deadline) {
            struct timespec pause {
                0, 20000000
            };
            nanosleep(&pause, nullptr);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        if (sig != SIGPIPE) close(out[0]);
        ASSERT_TRUE(ended) << "the self-test did not end";
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);  // it still ends as the signal would have ended it
        EXPECT_EQ(entries(tmp), std::vector<std::string>{});
        std::filesystem::remove_all(tmp);
    }
}

// An ignored signal stays ignored (nohup), and a run that ends normally gives the signals their
// earlier actions back.
TEST(SelftestScratch, IgnoredSignalsStayIgnoredAndActionsComeBack) {
    const ChildResult r = run_child(
        [](int fd) {
            signal(SIGHUP, SIG_IGN);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            // A hang-up in the middle of the checks, which must pass unnoticed.
            std::thread hangup([] {
                struct timespec pause {
                    0, 300000000
                };
                nanosleep(&pause, nullptr);
                kill(getpid(), SIGHUP);
            });
            const int fails = selftest::settings_checks();
            hangup.join();
            struct sigaction hup {
            }, term{};
            sigaction(SIGHUP, nullptr, &hup);
            sigaction(SIGTERM, nullptr, &term);
            const std::string report = std::to_string(fails) + " " +
                                       std::to_string(hup.sa_handler == SIG_IGN) + " " +
                                       std::to_string(term.sa_handler == SIG_DFL);
            return write(fd, report.data(), report.size()) > 0 ? 0 : 1;
        },
        120000);
    ASSERT_TRUE(r.exited_ok()) << r.describe();
    EXPECT_EQ(r.out, "0 1 1");
}

}  // namespace
