// A user's hand on the real window: pointer, buttons, wheel and keys through the X server, aimed
// at the controls where the layout's rules put them; the settings file watched as it is written
// and read back as stored, before the reader clamps anything.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/savecrypt.h"
#include "tests/audio/rig_util.h"
#include "tests/window/window_kit.h"

namespace hand {

inline std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Watches for ms: that nothing was written can only be seen over a span of time.
inline void observe(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The full view's controls in logical units for a logical size W x H.
struct Full {
    float W = 1180, H = 780;
    float top = 0, sw = 0, r = 0, knob_y[2] = {}, fader_top = 0, fader_bottom = 0;

    Full(float w = 1180, float h = 780) : W(w), H(h) {
        const float panel_y = 70 + 170 + 18, panel_h = H - panel_y - 62;
        top = panel_y + 42;
        const float bottom = panel_y + panel_h - 10;
        sw = (W - 36 - 24 - 64) / 9.75f;
        r = std::clamp(0.17f * sw, 13.0f, 19.0f);
        knob_y[0] = top + 50 + r;
        knob_y[1] = knob_y[0] + 2 * r + 50;
        fader_top = knob_y[1] + r + 56;
        fader_bottom = bottom - 46;
    }
    float strip_x(int i) const { return 30 + static_cast<float>(i) * (sw + 8); }
    float out_w() const { return 1.75f * sw; }
    // Points inside the power and preset buttons whatever the language: the two share 352
    // units, each at least 112 wide.
    float power_x() const { return W - 532 + 30; }
    float preset_x() const { return W - 168 - 30; }
    float header_y() const { return 35; }
    // A module strip's switch, in its header band.
    float switch_x(int strip) const { return strip_x(strip) + 17; }
    float switch_y() const { return top + 21; }
    float knob_x(int strip) const {
        return strip < 8 ? strip_x(strip) + sw / 2 : strip_x(8) + out_w() / 2;
    }
    // which 0: a module's mix fader or the output level; 1: the effects amount.
    float fader_x(int strip, int which = 0) const {
        if (strip < 8) return strip_x(strip) + 0.45f * sw;
        return strip_x(8) + (which == 0 ? 0.78f : 0.36f) * out_w();
    }
    float track() const { return fader_bottom - fader_top; }
    // The cap's centre for a fader position p.
    float cap_y(float p) const { return fader_bottom - track() * std::clamp(p, 0.0f, 1.0f); }
};

// Output level fader position of a level in dB, and back with half-decibel steps.
inline float level_pos(float db) {
    return (db + 30) / 36;
}
inline float level_db(float p) {
    p = std::clamp(p, 0.0f, 1.0f);
    return std::clamp(0.5f * std::round((36 * p - 30) * 2), -30.0f, 6.0f);
}
inline float hundredths(float p) {
    return std::round(std::clamp(p, 0.0f, 1.0f) * 100) / 100;
}

// The selected channel button's span on the row through the buttons' middle, in window pixels:
// the highlight behind its label.
inline bool selected_channel(const win::Shot& s, int* x0, int* x1) {
    const std::uint32_t lit = win::over(0xd8a27bff, 0x0a0d12);
    *x0 = -1;
    *x1 = -1;
    for (int x = 500; x < 1100; ++x) {
        if (win::distance(s.px(x, 92), lit) > 24) continue;
        if (*x0 < 0) *x0 = x;
        *x1 = x;
    }
    // The highlight is inset by 2 units from the button.
    *x0 -= 2;
    *x1 += 3;
    return *x0 > 0 && *x1 - *x0 > 20;
}

// A program's path from PATH, for starting it as a child; empty when there is none.
inline std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':'))
        if (!d.empty() && access((d + "/" + name).c_str(), X_OK) == 0) return d + "/" + name;
    return "";
}

// A hand on one window shown at scale s: logical units in, window pixels out.
class Hand {
  public:
    Hand(unsigned long id, float scale = 1) : id_(std::to_string(id)), s_(scale) {}

    int px(float v) const { return static_cast<int>(std::lround(v * s_)); }
    // The window pixel a logical point lands on, back in logical units: what the program sees.
    float at(float v) const { return static_cast<float>(px(v)) / s_; }

    std::vector<std::string> move_args(float x, float y) const {
        return {"mousemove", "--window", id_, std::to_string(px(x)), std::to_string(px(y))};
    }
    bool move(float x, float y) const { return run(move_args(x, y)); }
    bool press(float x, float y) const { return run(cat(move_args(x, y), {"mousedown", "1"})); }
    bool release() const { return run({"mouseup", "1"}); }
    bool click(float x, float y) const { return run(cat(move_args(x, y), {"click", "1"})); }
    bool double_click(float x, float y) const {
        return run(cat(move_args(x, y), {"click", "--repeat", "2", "--delay", "60", "1"}));
    }
    // dir -1: notches away from the user (wheel up), +1 towards.
    bool wheel(float x, float y, int dir, int notches) const {
        return run(cat(move_args(x, y), {"click", "--repeat", std::to_string(notches), "--delay",
                                         "30", dir < 0 ? "4" : "5"}));
    }
    // Press, move in steps to the end point, release.
    bool drag(float x, float y0, float y1, int steps = 8) const {
        std::vector<std::string> a = cat(move_args(x, y0), {"mousedown", "1"});
        for (int k = 1; k <= steps; ++k) {
            const float y = y0 + (y1 - y0) * static_cast<float>(k) / static_cast<float>(steps);
            a = cat(a, move_args(x, y));
        }
        return run(cat(a, {"mouseup", "1"}));
    }
    // Keys go to the focused window, as from a keyboard.
    bool key(const std::string& name) const {
        return run({"windowactivate", "--sync", id_, "key", name});
    }
    bool focus() const { return run({"windowactivate", "--sync", id_}); }

    static bool run(const std::vector<std::string>& args) { return win::xdotool(args); }
    static std::vector<std::string> cat(std::vector<std::string> a,
                                        const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

  private:
    std::string id_;
    float s_;
};

// Every completed write of the settings file (a rename onto its name), with the time it was
// seen, from before the program starts until the watch ends.
class SaveWatch {
  public:
    explicit SaveWatch(const std::string& dir) {
        ::mkdir(dir.c_str(), 0700);
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) >= 0)
            thread_ = std::thread([this] { loop(); });
    }
    ~SaveWatch() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
    }
    SaveWatch(const SaveWatch&) = delete;
    SaveWatch& operator=(const SaveWatch&) = delete;

    bool ok() const { return thread_.joinable(); }
    std::vector<std::int64_t> times() const {
        std::lock_guard<std::mutex> g(mtx_);
        return times_;
    }
    int count() const { return static_cast<int>(times().size()); }
    // Writes seen at or after t.
    int since(std::int64_t t) const {
        const auto v = times();
        return static_cast<int>(std::count_if(v.begin(), v.end(), [&](auto x) { return x >= t; }));
    }
    bool wait_count(int n, int timeout_ms) const {
        return win::eventually([&] { return count() >= n; }, timeout_ms, 10);
    }

  private:
    void loop() {
        alignas(inotify_event) char buf[4096];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = read(fd_, buf, sizeof buf);
            const std::int64_t t = now_ms();
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
                // Saves are renamed into place; a file written under the name itself counts too.
                if (e->len > 0 && std::string(e->name) == "settings.dat") {
                    std::lock_guard<std::mutex> g(mtx_);
                    times_.push_back(t);
                }
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mtx_;
    std::vector<std::int64_t> times_;
};

// The running program with its window, the hand on it and the saves watched.
struct Program {
    win::App app;
    std::unique_ptr<hand::SaveWatch> saves;
    unsigned long id = 0;

    explicit Program(const std::string& config = "") : app(config) {}
    // Up with its first frame at the reference size and, unless started off, the takeover done
    // and the followed device stored, so that a test's own change makes the next save.
    bool start(const std::vector<std::string>& args, bool takeover = true) {
        saves = std::make_unique<hand::SaveWatch>(app.settings_dir());
        const std::string user_default = rig::default_sink();
        if (!app.start(args)) return false;
        id = app.wait_window();
        return id != 0 && app.wait_log("Erstes Bild nach ") &&
               win::eventually(
                   [&] {
                       win::Geometry g = win::geometry(id);
                       return g.w == 1180 && g.h == 780;
                   },
                   5000) &&
               (!takeover ||
                (rig::wait_until([] { return rig::default_sink() == "orvalune"; }, 10000) &&
                 win::eventually([&] { return app.saved().last_default == user_default; }, 5000)));
    }
    // The settings as stored once the save after a change is written.
    Settings saved_after(int writes_before) {
        saves->wait_count(writes_before + 1, 5000);
        return app.saved();
    }
};

// The stored settings text, unsealed; empty when the file does not open.
inline std::string stored_text(const std::string& settings_dir) {
    std::ifstream in(settings_dir + "/settings.dat", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string plain;
    if (savecrypt::decrypt(ss.str(), &plain) != 0) plain.clear();
    return plain;
}

}  // namespace hand
