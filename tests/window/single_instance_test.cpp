// A second start while one runs: the running window comes to the front, the second run ends at
// once and leaves the sound alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "tests/window/window_fixture.h"

namespace {

const char* const kAlreadyRunning =
    "Orvalune laeuft bereits \xE2\x80\x94 Fenster nach vorn geholt.";

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TEST_F(WindowTest, ASecondStartRaisesTheFirstWindowAndTouchesNothing) {
    rig::Tone tone;
    ASSERT_TRUE(tone.start(440.0, 0.3f));
    win::App first;
    ASSERT_TRUE(first.start());
    const unsigned long id = first.wait_window();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(first.wait_log("Erstes Bild nach "));
    ASSERT_TRUE(rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 10000));

    // Another application's window over it.
    rig::Proc cover;
    ASSERT_TRUE(cover.start({"/usr/bin/xmessage", "-geometry", "1500x1000+0+0", "cover"}));
    unsigned long cover_id = 0;
    ASSERT_TRUE(win::eventually(
        [&] {
            std::string out;
            // An Xt program: found by its class, it sets no process id on its window.
            if (!win::xdotool({"search", "--onlyvisible", "--class", "Xmessage"}, &out))
                return false;
            cover_id = std::strtoul(out.c_str(), nullptr, 10);
            std::vector<unsigned long> st = win::stacking();
            return cover_id != 0 && !st.empty() && st.back() == cover_id;
        },
        10000));
    // Wait until the takeover has settled, so that the comparison sees the second start only.
    ASSERT_TRUE(rig::wait_until(
        [] {
            for (const rig::SinkInput& in : rig::sink_inputs())
                if (in.app_name == "rig tone" && in.sink_name != "orvalune") return false;
            return true;
        },
        10000));
    const probe::ServerState during = probe::server_state();

    win::App second(first.config_dir());
    const int64_t t0 = now_ms();
    ASSERT_TRUE(second.start());
    std::string line;
    EXPECT_TRUE(second.proc().read_line(&line, 10000));
    EXPECT_EQ(line, kAlreadyRunning);
    EXPECT_EQ(exit_code(second.wait_exit(10000)), 0);
    // A second; generous on a starved machine under the sanitizers.
    EXPECT_LT(now_ms() - t0, 3000);
    EXPECT_EQ(probe::server_state(), during) << probe::describe(probe::server_state());

    EXPECT_TRUE(win::eventually(
        [&] {
            std::vector<unsigned long> st = win::stacking();
            return !st.empty() && st.back() == id;
        },
        5000))
        << "the first window was not raised above the cover";
}

// A lock held with no usable process id in it sends no signal, but the second start still ends
// with the message; a usable id gets the raise request.
TEST_F(WindowTest, ALockWithoutAUsableProcessIdStillEndsTheSecondStart) {
    // A stand-in for the running instance: SIGUSR1 ends it, so a request is visible.
    rig::Proc holder;
    ASSERT_TRUE(holder.start({"/bin/sleep", "60"}));
    const std::string holder_pid = std::to_string(holder.pid());
    struct Case {
        std::string content;
        bool signalled;
    };
    for (const Case& c : {Case{"", false}, Case{"not a number\n", false}, Case{"1\n", false},
                          Case{holder_pid + "\n", true}}) {
        SCOPED_TRACE("lock file \"" + c.content + "\"");
        win::App second;
        ASSERT_EQ(mkdir(second.settings_dir().c_str(), 0700), 0);
        const std::string path = second.settings_dir() + "/Orvalune.lock";
        { std::ofstream(path) << c.content; }
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        ASSERT_TRUE(second.start());
        std::string line;
        EXPECT_TRUE(second.proc().read_line(&line, 10000));
        EXPECT_EQ(line, kAlreadyRunning);
        EXPECT_EQ(exit_code(second.wait_exit(10000)), 0);
        close(fd);
        const int st = holder.wait(c.signalled ? 5000 : 200);
        if (c.signalled) {
            ASSERT_NE(st, -1) << "no raise request reached the lock's owner";
            EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGUSR1);
        } else {
            EXPECT_EQ(st, -1) << "a signal went out";
        }
    }
    expect_server_restored();
}

}  // namespace
