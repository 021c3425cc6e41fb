/*
 * Drives the program as a child process and watches it through the X command-line tools xprop,
 * xwininfo, xdotool and import. App starts the process in its configuration directory and then
 * polls for its window; the id it finds is what screenshots and the free helpers work on. A
 * screenshot goes through a temporary PNG into a cairo surface, which the pixel probes read.
 * Waiting for a state rests on one polling loop, eventually(). A run has to be started and its
 * window waited for before a screenshot is taken, because an id of 0 gives an empty Shot.
 */
#include "tests/window/window_kit.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace win {
namespace {

// The steady clock keeps deadlines right when the wall clock is set; the value means something
// only as a difference.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string temp_root() {
    const char* d = getenv("ORVL_TEST_RUN_DIR");
    return d && *d ? d : "/tmp";
}

// A file that cannot be opened reads as an empty string, so wait_log() simply goes on polling
// until the log exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

// cond runs at least once, even with a timeout of 0, and it may run twice in a row at the end, so
// it must bear repeated calls. The timeout does not interrupt cond: a slow one makes the whole
// wait longer.
bool eventually(const std::function<bool()>& cond, int timeout_ms, int poll_ms) {
    const int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        if (cond()) return true;
        // One last look after the deadline, for a condition that came true since the check above.
        if (now_ms() >= deadline) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
}

bool x_ready() {
    const char* d = getenv("DISPLAY");
    if (d == nullptr || *d == '\0') return false;
    rig::RunResult r = rig::run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5000);
    // xprop also exits with 0 when the property is not set, so the text decides whether a window
    // manager has announced itself.
    return r.status == 0 && r.out.find("window id") != std::string::npos;
}

Shot::~Shot() {
    if (s_ != nullptr) cairo_surface_destroy(s_);
}

// The source gives up its surface, so that only one destructor releases it.
Shot::Shot(Shot&& o) noexcept : s_(o.s_), w_(o.w_), h_(o.h_) {
    o.s_ = nullptr;
}

Shot& Shot::operator=(Shot&& o) noexcept {
    if (this != &o) {
        if (s_ != nullptr) cairo_surface_destroy(s_);
        s_ = o.s_;
        w_ = o.w_;
        h_ = o.h_;
        o.s_ = nullptr;
    }
    return *this;
}

// A zero id, a failed import or an unreadable PNG all give an empty Shot, which callers tell by
// ok().
Shot Shot::of_window(unsigned long id) {
    Shot shot;
    if (id == 0) return shot;
    char path[256];
    // Process id and time in the name keep test processes that share the directory apart.
    std::snprintf(path, sizeof path, "%s/shot-%d-%lld.png", temp_root().c_str(), getpid(),
                  static_cast<long long>(now_ms()));
    rig::RunResult r =
        rig::run({"import", "-window", std::to_string(id), std::string("png:") + path});
    if (r.status != 0) return shot;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path);
    unlink(path);
    // Cairo reports a failed load through an error surface, not a null pointer, and that surface
    // is released like any other.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return shot;
    }
    // Pixel access below expects one known layout.
    cairo_surface_t* img = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(img);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(img);
    shot.s_ = img;
    shot.w_ = cairo_image_surface_get_width(img);
    shot.h_ = cairo_image_surface_get_height(img);
    return shot;
}

// Outside the image, and on an empty Shot, the result is 0, the same value as black.
std::uint32_t Shot::px(int x, int y) const {
    if (s_ == nullptr || x < 0 || y < 0 || x >= w_ || y >= h_) return 0;
    // Rows are stride bytes apart, which cairo may choose larger than 4 * width.
    const unsigned char* row =
        cairo_image_surface_get_data(s_) + y * cairo_image_surface_get_stride(s_);
    std::uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    // The top byte is unused in RGB24 and its content undefined, so it must not reach a
    // comparison.
    return v & 0xffffffu;
}

// The rectangle is clipped to the image, otherwise the 0 that px() gives outside would count as
// black. With x = -3 and w = 10, columns 0 to 6 are read.
int Shot::count(int x, int y, int w, int h, std::uint32_t rgb, int tolerance) const {
    int n = 0;
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(w_, x + w); ++i)
            n += distance(px(i, j), rgb) <= tolerance;
    return n;
}

// Clipped as in count(), so for the same arguments the two results add up to the clipped area.
int Shot::count_unlike(int x, int y, int w, int h, std::uint32_t rgb, int tolerance) const {
    int n = 0;
    for (int j = std::max(0, y); j < std::min(h_, y + h); ++j)
        for (int i = std::max(0, x); i < std::min(w_, x + w); ++i)
            n += distance(px(i, j), rgb) > tolerance;
    return n;
}

bool Shot::save(const std::string& path) const {
    return s_ != nullptr && cairo_surface_write_to_png(s_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// For 0x102030 and 0x0c2a31 the channels differ by 4, 10 and 1, so the result is 10.
int distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int ca = static_cast<int>((a >> shift) & 0xff),
                  cb = static_cast<int>((b >> shift) & 0xff);
        d = std::max(d, std::abs(ca - cb));
    }
    return d;
}

// Each channel is mixed by alpha and rounded: 0x80ffffff over black has alpha 128/255 and gives
// 0x808080.
std::uint32_t over(std::uint32_t argb, std::uint32_t background) {
    const double a = ((argb >> 24) & 0xff) / 255.0;
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double c = (argb >> shift) & 0xff, b = (background >> shift) & 0xff;
        out |= static_cast<std::uint32_t>(std::lround(c * a + b * (1 - a))) << shift;
    }
    return out;
}

// Every output line is tried against every key, and a key that never appears leaves its field at
// 0.
Geometry geometry(unsigned long id) {
    Geometry g;
    rig::RunResult r = rig::run({"xwininfo", "-id", std::to_string(id)});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        auto value = [&](const char* key, int* out) {
            const size_t p = line.find(key);
            if (p != std::string::npos) *out = std::atoi(line.c_str() + p + std::strlen(key));
        };
        value("Absolute upper-left X:", &g.x);
        value("Absolute upper-left Y:", &g.y);
        value("Width:", &g.w);
        value("Height:", &g.h);
    }
    return g;
}

std::string xprop(unsigned long id, const std::string& property) {
    rig::RunResult r = rig::run({"xprop", "-id", std::to_string(id), property});
    if (r.status != 0) return "";
    const size_t eq = r.out.find(" = ");
    if (eq == std::string::npos) return "";
    std::string v = r.out.substr(eq + 3);
    while (!v.empty() && (v.back() == '\n' || v.back() == ' ')) v.pop_back();
    return v;
}

// Both results stay 0 when the window has no icon property.
void icon_size(unsigned long id, int* w, int* h) {
    *w = *h = 0;
    // xprop prints the icon's first two cardinals before the pixels.
    std::string v = xprop(id, "_NET_WM_ICON");
    if (v.empty()) return;
    std::sscanf(v.c_str(), "%*[^0-9]%d, %d", w, h);
    // The format 32c asks for plain 32-bit numbers, of which the first two are width and height;
    // they replace the first reading.
    rig::RunResult r =
        rig::run({"xprop", "-notype", "-id", std::to_string(id), "32c", "_NET_WM_ICON"});
    const size_t eq = r.out.find(" = ");
    if (eq != std::string::npos) std::sscanf(r.out.c_str() + eq + 3, "%d, %d", w, h);
}

std::vector<unsigned long> stacking() {
    std::vector<unsigned long> out;
    rig::RunResult r = rig::run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    size_t p = r.out.find('#');
    // The ids follow the '#' as hexadecimal numbers: "# 0x1a, 0x2b" gives 26 and 43. Stepping over
    // each "0x" moves the search on to the next id.
    while (p != std::string::npos) {
        p = r.out.find("0x", p);
        if (p == std::string::npos) break;
        out.push_back(std::strtoul(r.out.c_str() + p, nullptr, 16));
        p += 2;
    }
    return out;
}

bool xdotool(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    rig::RunResult r = rig::run(argv);
    if (out != nullptr) *out = r.out;
    return r.status == 0;
}

bool point_at(unsigned long id, int x, int y) {
    // No --sync: it waits for a motion that never comes when the pointer is already there.
    return xdotool(
        {"mousemove", "--window", std::to_string(id), std::to_string(x), std::to_string(y)});
}

bool click(unsigned long id, int x, int y) {
    // The button is pressed only if the pointer got there, since xdotool clicks wherever it
    // stands.
    return point_at(id, x, y) && xdotool({"click", "1"});
}

bool wait_settled(unsigned long id, int timeout_ms) {
    Geometry last = geometry(id);
    int still = 0;
    return eventually(
        [&] {
            const Geometry g = geometry(id);
            const bool same = g.x == last.x && g.y == last.y && g.w == last.w && g.h == last.h;
            last = g;
            // Any change starts the count again; six equal readings in a row, 150 ms apart, mean
            // about a second at rest.
            still = same ? still + 1 : 0;
            return still >= 6;
        },
        timeout_ms, 150);
}

App::App(const std::string& config) : config_(config) {
    if (config_.empty()) {
        std::string tmpl = temp_root() + "/window-XXXXXX";
        // mkdtemp writes the final name into its argument, so it needs a writable, terminated
        // buffer. If it fails, config_ stays empty and start() refuses to run.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) != nullptr) config_ = buf.data();
        own_ = true;
    }
}

App::~App() {
    // A normal end first, so that the program hands the sound back before its files go.
    proc_.signal(SIGTERM);
    if (proc_.wait(15000) == -1) {
        proc_.signal(SIGKILL);
        proc_.wait(5000);
    }
    // A directory passed in by the caller stays, so that a later run can use it.
    if (own_ && !config_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(config_, ec);
    }
}

bool App::start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const std::string bin = rig::built("Orvalune");
    if (bin.empty() || config_.empty()) return false;
    std::vector<std::string> argv = {bin};
    argv.insert(argv.end(), args.begin(), args.end());
    // The graphics stack under the window frees some blocks only in libraries it has already
    // unloaded at exit, where the leak checker can neither name nor suppress them; the program's
    // own code is leak-checked by the unit tests. Everything else of the sanitizers stays on.
    const char* asan = getenv("ASAN_OPTIONS");
    std::vector<std::string> e = {
        "HOME=" + config_, "XDG_CONFIG_HOME=" + config_, "ORVQ_LANG=en",
        std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"};
    e.insert(e.end(), env.begin(), env.end());
    // An id from an earlier run must not be taken for the new window.
    window_ = 0;
    return proc_.start(argv, e);
}

unsigned long App::find_window() const {
    std::string out;
    if (!xdotool({"search", "--onlyvisible", "--pid", std::to_string(proc_.pid())}, &out)) return 0;
    // xdotool prints one id per line; the conversion stops at the first line end, so the first
    // match is used.
    return std::strtoul(out.c_str(), nullptr, 10);
}

unsigned long App::wait_window(int timeout_ms) {
    eventually(
        [&] {
            window_ = find_window();
            return window_ != 0;
        },
        timeout_ms, 100);
    return window_;
}

Shot App::shot() const {
    Shot s = Shot::of_window(window_);
    if (s.ok()) return s;
    const unsigned long again = find_window();
    // The same id again means that the window still exists and only this screenshot failed; the
    // caller gets the empty Shot and may poll.
    if (again == 0 || again == window_) return s;
    window_ = again;
    return Shot::of_window(window_);
}

std::string App::log() const {
    return read_file(settings_dir() + "/Orvalune.log");
}

bool App::wait_log(const std::string& text, int timeout_ms) const {
    return eventually([&] { return log().find(text) != std::string::npos; }, timeout_ms, 50);
}

// Matches do not overlap: "aa" occurs twice in "aaaa". The text must not be empty, or the search
// would never advance.
int App::log_count(const std::string& text) const {
    const std::string l = log();
    int n = 0;
    for (size_t p = l.find(text); p != std::string::npos; p = l.find(text, p + text.size())) ++n;
    return n;
}

int App::wait_exit(int timeout_ms) {
    return proc_.wait(timeout_ms);
}

Settings App::saved() const {
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copied first, because setenv may invalidate the pointer from getenv.
    const std::string keep = old ? old : "";
    // The variable is switched for the whole test process while the settings load, then put back,
    // or unset if it was not there.
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    Settings s = settings::load();
    if (old)
        setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    return s;
}

bool drag(unsigned long id, int x, int y, int dx, int dy) {
    const std::string w = std::to_string(id);
    if (!xdotool({"mousemove", "--window", w, std::to_string(x), std::to_string(y)}) ||
        !xdotool({"mousedown", "1"}))
        return false;
    // A hand rests a moment on the press before it moves.
    usleep(300000);
    // The window manager takes over the pointer some time after the press; it moves by the
    // distance from the press point, so the later steps carry the whole way.
    constexpr int kSteps = 12;
    int done_x = 0, done_y = 0;
    for (int i = 1; i <= kSteps; ++i) {
        // Targets are computed from the start, so rounding does not add up: dx = 100 gives 8, 16,
        // 25 and so on to exactly 100, where twelve equal steps of 8 would end at 96.
        const int to_x = dx * i / kSteps, to_y = dy * i / kSteps;
        // The "--" keeps a negative distance from being read as an option.
        xdotool({"mousemove_relative", "--", std::to_string(to_x - done_x),
                 std::to_string(to_y - done_y)});
        done_x = to_x;
        done_y = to_y;
        usleep(30000);
    }
    // One pixel there and back gives further motion at the end without changing the total
    // distance.
    xdotool({"mousemove_relative", "--", "1", "0"});
    xdotool({"mousemove_relative", "--", "-1", "0"});
    return xdotool({"mouseup", "1"});
}

}  // namespace win
