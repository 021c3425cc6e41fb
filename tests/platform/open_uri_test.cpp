#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/internal/launch.h"
#include "platform/platform.h"
#include "support/logger.h"

namespace {

// A fake "xdg-open" first on the path that writes its argument count and arguments to a file.
class FakeOpener : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvl-open-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        out_ = dir_ + "/args";
        const std::string script = dir_ + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "{ echo \"$#\"; for a in \"$@\"; do echo \"[$a]\"; done; } > '"
                              << out_ << ".part'\nmv '" << out_ << ".part' '" << out_ << "'\n";
        chmod(script.c_str(), 0700);
        const char* path = getenv("PATH");
        old_path_ = path ? path : "";
        setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", old_path_.c_str(), 1);
        std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // What the fake opener was called with, once it has run; empty after the deadline.
    std::string wait_args() {
        const std::uint64_t end = SDL_GetTicks64() + 10000;
        while (SDL_GetTicks64() < end) {
            std::ifstream f(out_);
            if (f) {
                std::stringstream ss;
                ss << f.rdbuf();
                return ss.str();
            }
            SDL_Delay(5);
        }
        return "";
    }
    std::string dir_, out_, old_path_;
};

// Spaces, quotes and shell syntax must all reach the handler as one untouched argument.
const char kNasty[] = "mailto:a@b.example?subject=Hi there&body=it's \"$(touch x)\"; `id` | *";

TEST_F(FakeOpener, LauncherPassesTheAddressAsOneArgument) {
    ASSERT_TRUE(platform::launch_xdg_open(kNasty));
    EXPECT_EQ(wait_args(), std::string("1\n[") + kNasty + "]\n");
    EXPECT_NE(access((dir_ + "/x").c_str(), F_OK), 0);
}

TEST_F(FakeOpener, OpenUriReachesTheHandlerWithoutWarning) {
    platform::open_uri(kNasty);
    EXPECT_EQ(wait_args(), std::string("1\n[") + kNasty + "]\n");
    for (const std::string& line : logger::tail(20))
        EXPECT_EQ(line.find("Adresse nicht zu oeffnen"), std::string::npos) << line;
}

}  // namespace
