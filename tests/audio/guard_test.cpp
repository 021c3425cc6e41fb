#include "audio/guard.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string drain(int fd) {
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
}

// What the parent writes: repeated messages once, every change once more, and at the end "Q" --
// unless the engine is still armed, when only the end of the pipe follows, so that the watchdog
// restores the device.
TEST(GuardSend, WritesChangesOnlyAndStopsOnce) {
    const struct {
        bool disarm_first;
        const char* written;
    } cases[] = {
        {true, "A speakers\nD\nA speakers\nA headphones\nD\nQ\n"},
        {false, "A speakers\nD\nA speakers\nA headphones\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disarm_first);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        guard::use_pipe(fds[1]);
        guard::armed("speakers");
        guard::armed("speakers");
        guard::disarmed();
        guard::disarmed();
        guard::armed("speakers");
        guard::armed("headphones");
        if (c.disarm_first) guard::disarmed();
        guard::stop();
        guard::stop();
        guard::armed("speakers");             // after stop: dropped
        EXPECT_EQ(drain(fds[0]), c.written);  // EOF: closed
        close(fds[0]);
    }
}

struct WatchCase {
    const char* name;
    std::vector<std::string> writes;  // each one write call into the pipe
    bool rescue;
    const char* device;
};

TEST(GuardWatch, ProtocolTable) {
    const std::string long_name(700, 'n');  // longer than one 512-byte read
    const WatchCase cases[] = {
        {"armed", {"A speakers\n"}, true, "speakers"},
        {"disarmed", {"A speakers\n", "D\n"}, false, "speakers"},
        {"quit", {"A speakers\nQ\n"}, false, "speakers"},
        {"re-armed", {"A speakers\nD\nA headphones\n"}, true, "headphones"},
        {"quit is final", {"Q\nA speakers\n"}, false, "speakers"},
        {"empty device", {"A \n"}, true, ""},
        {"line split across reads", {"A spea", "kers", "\n"}, true, "speakers"},
        {"unfinished line", {"A speakers"}, false, ""},
        {"junk ignored", {"X\nAspeakers\nDD\nq\nA\n", "A speakers\nD \n"}, true, "speakers"},
        {"long device", {"A " + long_name + "\n"}, true, long_name.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::thread writer([&] {
            for (const auto& w : c.writes) {
                ASSERT_EQ(write(fds[1], w.data(), w.size()), static_cast<ssize_t>(w.size()));
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            close(fds[1]);
        });
        guard::Watch w;
        bool due = guard::watch(fds[0], &w);
        writer.join();
        close(fds[0]);
        EXPECT_EQ(due, c.rescue);
        EXPECT_EQ(w.device, c.device);
    }
}

std::vector<pid_t> children_named(const std::string& name) {
    std::vector<pid_t> out;
    DIR* d = opendir("/proc");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
        std::string stat;
        std::getline(in, stat);
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::string comm = stat.substr(open + 1, close - open - 1);
        int ppid = std::atoi(stat.c_str() + close + 4);  // ") S ppid"
        if (comm == name && ppid == getpid()) out.push_back(pid);
    }
    closedir(d);
    return out;
}

// The real child: it carries its name, and after "D" and "Q" it ends on its own without
// touching any server (none is reachable here).
TEST(GuardChild, RunsNamedAndEndsAfterQuit) {
    guard::start();
    std::vector<pid_t> kids = children_named("Orvln-waechter");
    ASSERT_EQ(kids.size(), 1u);
    guard::armed("speakers");
    guard::disarmed();
    guard::stop();
    int st = 0;
    pid_t got = 0;
    for (int i = 0; i < 200 && got == 0; ++i) {
        got = waitpid(kids[0], &st, WNOHANG);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(got, kids[0]);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    signal(SIGPIPE, SIG_DFL);
}

// A watchdog that died before the application: its messages go nowhere, the application lives.
TEST(GuardChild, DeadChildIsHarmless) {
    guard::start();
    std::vector<pid_t> kids = children_named("Orvln-waechter");
    ASSERT_EQ(kids.size(), 1u);
    kill(kids[0], SIGKILL);
    int st = 0;
    ASSERT_EQ(waitpid(kids[0], &st, 0), kids[0]);
    guard::armed("speakers");  // would end this process with SIGPIPE if it were not ignored
    guard::disarmed();
    guard::stop();
    signal(SIGPIPE, SIG_DFL);
    EXPECT_TRUE(WIFSIGNALED(st));
}

}  // namespace
