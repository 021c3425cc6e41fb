#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>

#include <cstdio>
#include <random>

#include "tests/support/child_process.h"

#include "settings_compare.h"
#include "settings_dir_fixture.h"

namespace {

// "A" + std::to_string(i) trips GCC 12's false overlap warning in std::string at -O2 and above
// (-Wrestrict, GCC bug 105329); appending to a string of its own does not.
std::string numbered(const char* prefix, int i) {
    std::string name = prefix;
    name += std::to_string(i);
    return name;
}

// Values that the text holds exactly, so a loaded record equals one of them field for field.
Settings record_a() {
    Settings s;
    s.params.modules[fx::kReverb].mix = 0.25f;
    for (int i = 0; i < 100; ++i) s.user_presets.push_back({numbered("A", i), s.params});
    s.theme = "light";
    s.win_x = 100;
    return s;
}

Settings record_b() {
    Settings s;
    s.params = fx::Params{};
    s.params.output_db = -6.0f;
    for (int i = 0; i < 60; ++i) {
        s.user_presets.push_back({numbered("B", i), s.params});
        s.user_presets.back().params.modules[i % 8].on = true;
    }
    s.preset = "u:B7";
    s.win_x = 200;
    return s;
}

using CrashSafety = SettingsDir;

// A writer killed at any moment leaves one of the two records behind, never a mixture or nothing.
TEST_F(CrashSafety, KilledWriterLeavesAWholeRecord) {
    const Settings a = record_a(), b = record_b();
    ASSERT_TRUE(settings::save(a));
    ASSERT_TRUE(settings::save(b));
    std::mt19937 rng(20261218);
    int saw_tmp = 0, from_backup = 0;
    const int kRounds = 150;
    for (int round = 0; round < kRounds; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (unsigned n = 0;; ++n) settings::save(n % 2 ? a : b);
        }
        struct timespec pause {
            0, static_cast<long>(rng() % 15000000)
        };
        nanosleep(&pause, nullptr);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));

        saw_tmp += !temp_files().empty();
        from_backup += !exists(main_);
        mark();
        Settings got = settings::load();
        std::string vs_a = settings_diff(got, a), vs_b = settings_diff(got, b);
        ASSERT_TRUE(vs_a.empty() || vs_b.empty())
            << "round " << round << ": differs from A in " << vs_a << ", from B in " << vs_b;
        ASSERT_FALSE(exists(main_ + ".manipuliert")) << "round " << round;
        for (const std::string& l : lines())
            EXPECT_EQ(l, "WARN  Einstellungen aus der Sicherung geladen") << "round " << round;
    }
    // The kills must have hit saves in progress, or the test proved nothing.
    EXPECT_GT(saw_tmp, 0);
    // Each killed save leaves its own temporary file; the next save clears them all away.
    ASSERT_TRUE(settings::save(a));
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
    RecordProperty("kills_during_write", saw_tmp);
    RecordProperty("loads_from_backup", from_backup);
}

struct Peer {
    pid_t pid = -1;
    int fd = -1;
    std::string out;
};

// fn(fd) in a child of its own; its report comes back through fd.
template <typename Fn>
Peer spawn(Fn fn) {
    Peer p;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return p;
    p.pid = fork();
    if (p.pid == 0) {
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        _exit(fn(fds[1]));
    }
    close(fds[1]);
    p.fd = fds[0];
    return p;
}

void report(int fd, const std::string& text) {
    if (write(fd, text.data(), text.size()) < 0) _exit(9);
}

// Lines of this process's log that contain what.
int logged(const std::string& what) {
    int n = 0;
    for (const std::string& l : logger::tail(500)) n += l.find(what) != std::string::npos;
    return n;
}

// Two processes save in a loop while a third loads every 20 ms, for 4 s: the lock makes saves
// wait, never fail, and every load returns one of the two records, without needing the backup.
TEST_F(CrashSafety, TwoWritersAndAReader) {
    const Settings a = record_a(), b = record_b();
    ASSERT_TRUE(settings::save(a));
    ASSERT_TRUE(settings::save(b));
    const long long end = child_now_ms() + 4000;
    auto writer = [end](const Settings& mine) {
        return [end, &mine](int fd) {
            int saves = 0, failed = 0;
            while (child_now_ms() < end) {
                ++saves;
                failed += !settings::save(mine);
            }
            report(fd, std::to_string(saves) + " " + std::to_string(failed) + " " +
                           std::to_string(logged("Sperre")));
            return 0;
        };
    };
    auto reader = [end, &a, &b](int fd) {
        int loads = 0, wrong = 0, defaults = 0;
        while (child_now_ms() < end) {
            const Settings got = settings::load();
            ++loads;
            if (!settings_diff(got, a).empty() && !settings_diff(got, b).empty()) {
                ++wrong;
                defaults += settings_diff(got, Settings{}).empty();
            }
            struct timespec pace {
                0, 20000000
            };
            nanosleep(&pace, nullptr);
        }
        report(fd, std::to_string(loads) + " " + std::to_string(wrong) + " " +
                       std::to_string(defaults) + " " + std::to_string(logged("Sicherung")) + " " +
                       std::to_string(logged("beschaedigt")) + " " +
                       std::to_string(logged("Sperre")));
        return 0;
    };
    Peer peers[] = {spawn(writer(a)), spawn(writer(b)), spawn(reader)};
    const long long deadline = end + 60000;
    for (Peer& p : peers) {
        ASSERT_GE(p.pid, 0);
        int status = 0;
        bool done = false;
        while (!(done = waitpid(p.pid, &status, WNOHANG) == p.pid) && child_now_ms() < deadline) {
            struct pollfd pfd {
                p.fd, POLLIN, 0
            };
            poll(&pfd, 1, 50);
            char buf[256];
            if (pfd.revents & POLLIN) {
                const ssize_t n = read(p.fd, buf, sizeof buf);
                if (n > 0) p.out.append(buf, static_cast<size_t>(n));
            }
        }
        if (!done) {
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &status, 0);
        }
        ASSERT_TRUE(done) << "a peer hung";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        char buf[256];
        for (ssize_t n; (n = read(p.fd, buf, sizeof buf)) > 0;)
            p.out.append(buf, static_cast<size_t>(n));
        close(p.fd);
    }
    int saves[2] = {}, failed[2] = {}, timeouts[3] = {};
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(
            std::sscanf(peers[i].out.c_str(), "%d %d %d", &saves[i], &failed[i], &timeouts[i]), 3)
            << peers[i].out;
    int loads = 0, wrong = 0, defaults = 0, from_backup = 0, damaged = 0;
    ASSERT_EQ(std::sscanf(peers[2].out.c_str(), "%d %d %d %d %d %d", &loads, &wrong, &defaults,
                          &from_backup, &damaged, &timeouts[2]),
              6)
        << peers[2].out;
    RecordProperty("saves", saves[0] + saves[1]);
    RecordProperty("loads", loads);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(saves[i], 0) << "writer " << i << " never got the lock";
        EXPECT_EQ(failed[i], 0) << "writer " << i;
    }
    // Each save holds the lock through two fsyncs, so a load may wait a while: at 20 ms pace
    // about 200 would run unhindered.
    EXPECT_GE(loads, 10);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(defaults, 0);
    EXPECT_EQ(from_backup, 0);
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(timeouts[0] + timeouts[1] + timeouts[2], 0) << "waited past the lock's limit";
    EXPECT_FALSE(exists(main_ + ".manipuliert"));
    EXPECT_EQ(temp_files(), std::vector<std::string>{});
    const Settings last = settings::load();
    EXPECT_TRUE(settings_diff(last, a).empty() || settings_diff(last, b).empty());
}

}  // namespace
