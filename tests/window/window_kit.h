// The real program under the test run's X server, seen from outside as a user's desktop sees
// it: its window found through the window manager, screenshots with pixel probes, window
// properties and geometry, its log, its saved settings.
#pragma once

#include <cairo.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "tests/audio/rig_util.h"

namespace win {

// True when DISPLAY names a reachable X server with a window manager on it.
bool x_ready();

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

// A screenshot of one window, pixels as opaque 0xRRGGBB.
class Shot {
  public:
    Shot() = default;
    ~Shot();
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    Shot(Shot&& o) noexcept;
    Shot& operator=(Shot&& o) noexcept;

    bool ok() const { return s_ != nullptr; }
    int w() const { return w_; }
    int h() const { return h_; }
    std::uint32_t px(int x, int y) const;
    // Pixels in the rectangle within tolerance (per channel) of rgb.
    int count(int x, int y, int w, int h, std::uint32_t rgb, int tolerance) const;
    // Pixels in the rectangle that differ from rgb by more than tolerance on any channel.
    int count_unlike(int x, int y, int w, int h, std::uint32_t rgb, int tolerance) const;
    bool save(const std::string& path) const;

    static Shot of_window(unsigned long id);

  private:
    cairo_surface_t* s_ = nullptr;
    int w_ = 0, h_ = 0;
};

// Largest per-channel difference of two 0xRRGGBB colours.
int distance(std::uint32_t a, std::uint32_t b);
// Opaque 0xRRGGBB of an 0xAARRGGBB colour laid over an opaque background.
std::uint32_t over(std::uint32_t argb, std::uint32_t background);

Geometry geometry(unsigned long id);
// The value part of one xprop line ("WM_CLASS(STRING) = ..."), empty when missing.
std::string xprop(unsigned long id, const std::string& property);
// Width and height of the first icon in _NET_WM_ICON, 0 when none.
void icon_size(unsigned long id, int* w, int* h);
// Client windows in the window manager's stacking order, bottom first.
std::vector<unsigned long> stacking();
// xdotool with the arguments; true on exit code 0.
bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr);
// A hand on the mouse: the pointer to a point of the window (window pixels), then one left click.
bool point_at(unsigned long id, int x, int y);
bool click(unsigned long id, int x, int y);
// Waits until the window stopped moving (the program corrects its placement for a while after
// the start), so that a click lands where it was aimed.
bool wait_settled(unsigned long id, int timeout_ms = 8000);

// One run of the program with a private configuration directory.
class App {
  public:
    // A fresh configuration directory, or the given one (kept between runs).
    explicit App(const std::string& config = "");
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    bool start(const std::vector<std::string>& args = {}, const std::vector<std::string>& env = {});
    // The program's mapped top-level window; 0 when none appeared in time.
    unsigned long wait_window(int timeout_ms = 20000);
    unsigned long window() const { return window_; }
    bool wait_log(const std::string& text, int timeout_ms = 20000) const;
    int log_count(const std::string& text) const;
    std::string log() const;
    // Raw wait status (see rig::Proc::wait), -1 on time-out.
    int wait_exit(int timeout_ms = 20000);
    void signal(int sig) { proc_.signal(sig); }
    pid_t pid() const { return proc_.pid(); }
    rig::Proc& proc() { return proc_; }
    const std::string& config_dir() const { return config_; }
    std::string settings_dir() const { return config_ + "/Orvalune"; }
    // The settings file as the program would load it.
    Settings saved() const;
    // A screenshot of the window as it is now.
    // Looks the window up again when it is gone (the window system may replace it).
    Shot shot() const;

  private:
    rig::Proc proc_;
    std::string config_;
    bool own_ = false;
    mutable unsigned long window_ = 0;
    unsigned long find_window() const;
};

// Polls every poll_ms until cond holds or timeout_ms passed; the final answer.
bool eventually(const std::function<bool()>& cond, int timeout_ms, int poll_ms = 50);

// Press at (x, y) inside the window, move by (dx, dy) in small steps, release.
bool drag(unsigned long id, int x, int y, int dx, int dy);

}  // namespace win
