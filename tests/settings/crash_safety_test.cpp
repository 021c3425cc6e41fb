#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>

#include <random>

#include "settings_compare.h"
#include "settings_dir_fixture.h"

namespace {

// Values that the text holds exactly, so a loaded record equals one of them field for field.
Settings record_a() {
    Settings s;
    s.params.modules[fx::kReverb].mix = 0.25f;
    for (int i = 0; i < 100; ++i) s.user_presets.push_back({"A" + std::to_string(i), s.params});
    s.theme = "light";
    s.win_x = 100;
    return s;
}

Settings record_b() {
    Settings s;
    s.params = fx::Params{};
    s.params.output_db = -6.0f;
    for (int i = 0; i < 60; ++i) {
        s.user_presets.push_back({"B" + std::to_string(i), s.params});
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

        saw_tmp += exists(main_ + ".tmp");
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
    RecordProperty("kills_during_write", saw_tmp);
    RecordProperty("loads_from_backup", from_backup);
}

}  // namespace
