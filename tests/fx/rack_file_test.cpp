// The rack-file tool as a user runs it: argument errors, and a real run against an in-process rack.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fx/params.h"
#include "fx/rack.h"
#include "fx/simd.h"
#include "signals.h"

namespace {

// What one run of the tool left behind. The status is the exit code, or -1 if the process ended
// without exiting normally, for example on a signal.
struct Result {
    int status = -1;
    std::string out, err;
};

// A file that can't be opened reads as an empty string, because the stream iterator is then at its
// end from the start.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

class RackFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        char tmpl[] = "/tmp/orvl-rackfile-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so a new file that a test writes must be added to
        // this list. Removing one that was not created fails without harm.
        for (const char* f : {"in.raw", "out.raw", "err.txt"})
            std::remove((dir_ + "/" + f).c_str());
        rmdir(dir_.c_str());
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }

    // Runs the tool in a child process and waits for it. Its stdout and stderr go to files, not
    // pipes, so a large output can't fill a pipe and block the child while the parent sits in
    // waitpid. The arguments are taken by value because execv wants pointers to mutable
    // characters.
    Result run(std::vector<std::string> args, const std::string& stdin_path = "/dev/null") {
        const std::string out = path("out.raw"), err = path("err.txt");
        const pid_t pid = fork();
        if (pid == 0) {
            const int in_fd = open(stdin_path.c_str(), O_RDONLY);
            // O_TRUNC drops what an earlier run in the same test wrote, so each result holds one
            // run only.
            const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // 127 differs from the codes 0, 1 and 2 that the tests expect, so a failed set-up
            // can't pass for an answer of the tool. _exit also keeps the forked copy of the test
            // program from running its exit handlers or flushing inherited stdio buffers.
            if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(127);
            dup2(in_fd, 0), dup2(out_fd, 1), dup2(err_fd, 2);
            std::vector<char*> argv;
            std::string tool = RACK_FILE;
            argv.push_back(tool.data());
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        Result r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(out);
        r.err = slurp(err);
        return r;
    }

    std::string dir_;
};

TEST_F(RackFile, BadArgumentsExitTwoWithAMessage) {
    // A module is given as index:on,mix,knob,knob. The cases break one thing at a time: count of
    // inputs, unknown names, a missing value, index, separators, field count, and ranges.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.raw", "b.raw"},
        {"--bogus", "-"},
        {"--preset", "studio", "-"},
        {"-", "--preset"},
        {"--module", "8:1,1,0.5,0.5", "-"},
        {"--module", "-1:1,1,0.5,0.5", "-"},
        {"--module", "1.5:1,1,0.5,0.5", "-"},
        {"--module", "1:1,1,0.5", "-"},
        {"--module", "1:1,1,0.5,0.5,", "-"},
        {"--module", "1:2,1,0.5,0.5", "-"},
        {"--module", "1:1,1.1,0.5,0.5", "-"},
        {"--module", "1:1,nan,0.5,0.5", "-"},
        {"--module", "11,1,0.5,0.5", "-"},
        {"--amount", "x", "-"},
        {"--amount", "2", "-"},
        {"--output-db", "7", "-"},
        {"--width", "", "-"},
        {"--width", "-0.1", "-"},
        {"--limiter", "yes", "-"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args) joined += "[" + a + "]";
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << joined;
        EXPECT_NE(r.err.find("rack-file: "), std::string::npos) << joined;
        EXPECT_TRUE(r.out.empty()) << joined;
    }
    const Result r = run({"--module", "9:1,1,0.5,0.5", "-"});
    EXPECT_NE(r.err.find("--module"), std::string::npos) << r.err;
}

TEST_F(RackFile, ProcessesLikeTheRackAndReports) {
    fxtest::Signal in = fxtest::noise(1.0f, 0.5f);
    in.push_back(0.25f);  // half a frame at the end is dropped
    {
        std::ofstream f(path("in.raw"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(in.data()), in.size() * sizeof(float));
    }
    in.pop_back();

    fx::Params p = fx::presets()[fx::find_preset("preset_canyon")].params;
    p.modules[fx::kFlanger] = {true, 0.5f, {0.25f, 0.75f}};
    p.output_db = -3.0f;
    p.width = 1.5f;
    p.limiter = false;
    // The settings above must mirror the command line below one for one, since the outputs are
    // compared bit for bit.
    const fxtest::Signal expected = fxtest::run(p, in);

    const std::vector<std::string> args = {
        "--preset", "preset_canyon", "--module", "4:1,0.5,0.25,0.75", "--output-db",
        "-3",       "--width",       "1.5",      "--limiter",         "0"};
    // The same bytes go in twice, first by file name with an empty stdin, then through stdin as
    // "-".
    for (const bool use_stdin : {false, true}) {
        std::vector<std::string> a = args;
        a.push_back(use_stdin ? "-" : path("in.raw"));
        const Result r = run(a, use_stdin ? path("in.raw") : "/dev/null");
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.out.size(), expected.size() * sizeof(float));
        EXPECT_EQ(std::memcmp(r.out.data(), expected.data(), r.out.size()), 0);
        EXPECT_NE(r.err.find("Audio verarbeitet: 1.000 s"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Rechenzeit: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Vielfaches der Echtzeit: "), std::string::npos) << r.err;
    }

    // --baseline: bit for bit the in-process rack on the baseline loops.
    fx::simd::use_fast(false);
    // The switch acts in this process only; the tool is a fresh program after execv and needs its
    // own flag.
    const fxtest::Signal baseline = fxtest::run(p, in);
    fx::simd::use_fast(true);
    std::vector<std::string> a = args;
    a.insert(a.begin(), "--baseline");
    a.push_back(path("in.raw"));
    const Result r = run(a);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), baseline.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(r.out.data(), baseline.data(), r.out.size()), 0);
}

TEST_F(RackFile, MissingInputFileFails) {
    const Result r = run({path("nothing.raw")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("nothing.raw"), std::string::npos);
}

}  // namespace
