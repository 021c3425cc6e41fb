// The whole window run in this process on SDL's dummy driver: start-up, the first frame,
// signals, the stored geometry and the refusal to start without a screen.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/internal/geometry.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "support/logger.h"

namespace {

// Log lines written since the mark.
class LogSince {
  public:
    LogSince() { logger::info(marker_); }
    std::vector<std::string> lines() const {
        std::vector<std::string> all = logger::tail(500), out;
        bool seen = false;
        for (const std::string& l : all) {
            if (seen) out.push_back(l);
            if (l.find(marker_) != std::string::npos) seen = true;
        }
        return out;
    }
    int count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines()) n += l.find(part) != std::string::npos;
        return n;
    }
    // Index of the first line containing part, -1 when none.
    int first(const std::string& part) const {
        const std::vector<std::string> ls = lines();
        for (std::size_t i = 0; i < ls.size(); ++i)
            if (ls[i].find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    // False after the deadline or once *done is set.
    bool wait_for(const std::string& part, int timeout_ms, const std::atomic<bool>* done) const {
        const std::uint64_t end = platform::ticks_ms() + timeout_ms;
        while (platform::ticks_ms() < end && !*done) {
            if (count(part) > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

  private:
    static inline std::atomic<int> next_{0};
    std::string marker_ = "-- test mark " + std::to_string(++next_);
};

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvl-window-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // A driver chosen by the user wins over any display.
        setenv("DISPLAY", ":97", 1);
    }
    void TearDown() override {
        unsetenv("SDL_VIDEODRIVER");
        const std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string dir_;
};

// Runs the window until `stop` (called on a helper thread once the first frame is out) ends
// it; after a deadline without a frame the helper stops it anyway, so no start can hang.
int run(Settings* s, const LogSince& log, void (*stop)(), bool* presented) {
    std::atomic<bool> done{false};
    std::thread helper([&] {
        *presented = log.wait_for("Erstes Bild nach ", 30000, &done);
        if (!done) stop();
    });
    const int rc = run_gui(s);
    done = true;
    helper.join();
    return rc;
}

void send_term() {
    kill(getpid(), SIGTERM);
}

// A run that must present a frame.
int run(Settings* s, const LogSince& log, void (*stop)()) {
    bool presented = false;
    const int rc = run(s, log, stop, &presented);
    EXPECT_TRUE(presented) << "no first frame";
    return rc;
}

TEST_F(Window, StartsPresentsOnceAndEndsOnSigterm) {
    LogSince log;
    Settings s;
    const int rc = run(&s, log, [] {
        // A raise request from a second start must leave the window running.
        kill(getpid(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        send_term();
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(log.count("X11 nicht erreichbar"), 0);
    EXPECT_EQ(log.count("INFO  Window: normal view at "), 2);
    ASSERT_EQ(log.count("Erstes Bild nach "), 1);
    EXPECT_LT(log.first("Window: normal view at "), log.first("Erstes Bild nach "));
    const std::string line = log.lines()[log.first("Erstes Bild nach ")];
    EXPECT_TRUE(std::regex_search(line, std::regex("INFO  Erstes Bild nach [0-9]+ ms$"))) << line;
    // The geometry was persisted on the way out.
    EXPECT_GT(s.win_w, 0);
    EXPECT_GT(s.win_h, 0);
}

TEST_F(Window, QuitEventEndsTheLoop) {
    LogSince log;
    Settings s;
    const int rc = run(&s, log, [] {
        SDL_Event ev{};
        ev.type = SDL_QUIT;
        SDL_PushEvent(&ev);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(log.count("Erstes Bild nach "), 1);
}

// The log lines the running window writes; set while one test's window runs.
const LogSince* g_log = nullptr;

TEST_F(Window, LostRenderDeviceIsRebuilt) {
    LogSince log;
    g_log = &log;
    Settings s;
    const int rc = run(&s, log, [] {
        SDL_Event ev{};
        ev.type = SDL_RENDER_DEVICE_RESET;
        SDL_PushEvent(&ev);
        // A new renderer announces itself like the first one did.
        const std::uint64_t end = platform::ticks_ms() + 20000;
        while (platform::ticks_ms() < end && g_log->count("INFO  Video: ") < 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        send_term();
    });
    g_log = nullptr;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(
        log.count("WARN  Grafikgeraet zurueckgesetzt \xE2\x80\x94 Renderer wird neu angelegt"), 1);
    ASSERT_EQ(log.count("INFO  Video: "), 2);
    std::vector<std::string> lines = log.lines();
    int warned = log.first("Grafikgeraet zurueckgesetzt"), second_video = -1;
    for (int i = static_cast<int>(lines.size()) - 1; i >= 0 && second_video < 0; --i)
        if (lines[i].find("INFO  Video: ") != std::string::npos) second_video = i;
    EXPECT_LT(warned, second_video);
}

// The usable area of the dummy display, as the window module sees it.
platform::Box dummy_bounds() {
    platform::Box b;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return b;
    SDL_Rect r;
    if (SDL_GetDisplayUsableBounds(0, &r) == 0) b = {r.x, r.y, r.w, r.h};
    SDL_Quit();
    return b;
}

TEST_F(Window, StoredGeometryComesBackUnchanged) {
    const platform::Box screen = dummy_bounds();
    ASSERT_GT(screen.w, 600);
    struct Case {
        const char* what;
        bool compact;
        int x, y, w, h;
    };
    const Case cases[] = {
        {"normal window", false, 30, 20, 700, 463},
        {"compact window", true, 100, 80, 504, 158},
    };
    for (const Case& c : cases) {
        LogSince log;
        Settings s;
        s.compact = c.compact;
        (c.compact ? s.mini_x : s.win_x) = c.x;
        (c.compact ? s.mini_y : s.win_y) = c.y;
        (c.compact ? s.mini_w : s.win_w) = c.w;
        (c.compact ? s.mini_h : s.win_h) = c.h;
        EXPECT_EQ(run(&s, log, send_term), 0) << c.what;
        const std::string view = c.compact ? "compact" : "normal";
        EXPECT_EQ(log.count("Window: " + view + " view at " + std::to_string(c.w) + "x" +
                            std::to_string(c.h)),
                  2)
            << c.what;
        EXPECT_EQ(c.compact ? s.mini_x : s.win_x, c.x) << c.what;
        EXPECT_EQ(c.compact ? s.mini_y : s.win_y, c.y) << c.what;
        EXPECT_EQ(c.compact ? s.mini_w : s.win_w, c.w) << c.what;
        EXPECT_EQ(c.compact ? s.mini_h : s.win_h, c.h) << c.what;
    }
}

TEST_F(Window, NeverPlacedWindowIsCentredOrCornered) {
    const platform::Box screen = dummy_bounds();
    ASSERT_GT(screen.w, 600);
    for (bool compact : {false, true}) {
        LogSince log;
        Settings s;
        s.compact = compact;
        EXPECT_EQ(run(&s, log, send_term), 0);
        const platform::Size want = platform::wanted_size(compact, false, {0, 0}, screen);
        const platform::Point at = platform::place_target({-1, -1}, want, {screen});
        EXPECT_EQ(compact ? s.mini_w : s.win_w, want.w) << compact;
        EXPECT_EQ(compact ? s.mini_h : s.win_h, want.h) << compact;
        EXPECT_EQ(compact ? s.mini_x : s.win_x, at.x) << compact;
        EXPECT_EQ(compact ? s.mini_y : s.win_y, at.y) << compact;
    }
}

TEST(WindowWithoutScreen, RefusesToStartHeadless) {
    // Elsewhere a Wayland or console display could legitimately take over.
    if (getenv("WAYLAND_DISPLAY") || access("/dev/dri", F_OK) == 0)
        GTEST_SKIP() << "a display other than X11 may be available";
    struct Case {
        const char* display;
        bool x11_tried;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {":97", true}};
    for (const Case& c : cases) {
        if (c.display && *c.display && access("/tmp/.X11-unix/X97", F_OK) == 0)
            GTEST_SKIP() << "an X server listens on :97";
        unsetenv("SDL_VIDEODRIVER");
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        LogSince log;
        Settings s;
        bool presented = false;
        EXPECT_EQ(run(&s, log, send_term, &presented), 1);
        EXPECT_FALSE(presented);
        EXPECT_EQ(log.count("WARN  X11 nicht erreichbar ("), c.x11_tried ? 1 : 0);
        EXPECT_EQ(log.count("), versuche die Vorgabe von SDL"), c.x11_tried ? 1 : 0);
        EXPECT_EQ(log.count("FEHLER SDL_Init: "), 1);
        EXPECT_EQ(log.count("Erstes Bild"), 0);
        EXPECT_EQ(getenv("SDL_VIDEODRIVER"), nullptr);
    }
}

}  // namespace
