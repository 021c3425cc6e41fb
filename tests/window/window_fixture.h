// A window test on the run's X server and sound-server rig: the rig reset before, the speakers
// audible after. Outside the test run (no X server or rig) the tests are skipped; inside it a
// missing one is a failure.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/audio/probe_session.h"
#include "tests/window/window_kit.h"

class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const bool in_run = getenv("ORVL_TEST_RUN_DIR") != nullptr;
        if (!win::x_ready() || !rig::available()) {
            if (in_run) FAIL() << "the test run has no X server with a window manager, or no rig";
            GTEST_SKIP() << "no X server with a window manager, or no sound-server rig";
        }
        ASSERT_TRUE(rig::control("reset"));
        before_ = probe::server_state();
    }
    void TearDown() override {
        if (!rig::available()) return;
        rig::pactl({"set-sink-mute", "speakers", "0"});
        rig::pactl({"set-sink-volume", "speakers", "100%"});
    }
    // The server as the test found it, once the program has handed everything back.
    void expect_server_restored() {
        EXPECT_TRUE(win::eventually([&] { return probe::server_state() == before_; }, 5000))
            << "before:\n"
            << probe::describe(before_) << "after:\n"
            << probe::describe(probe::server_state());
    }

    probe::ServerState before_;
};

// Exit code of a raw wait status, -1 for a signal or a time-out.
inline int exit_code(int status) {
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
