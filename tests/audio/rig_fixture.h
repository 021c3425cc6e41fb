// A test on the rig that starts from a reset server and leaves the speakers audible.
#pragma once

#include <gtest/gtest.h>

#include "tests/audio/rig_util.h"

class RigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!rig::available()) GTEST_SKIP() << "no sound-server rig in the environment";
        ASSERT_TRUE(rig::control("reset"));
    }
    // A failed check must not leave the next test a muted or quiet device.
    void TearDown() override {
        if (!rig::available()) return;
        rig::pactl({"set-sink-mute", "speakers", "0"});
        rig::pactl({"set-sink-volume", "speakers", "100%"});
    }
};
