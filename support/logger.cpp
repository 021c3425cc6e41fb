#include "support/logger.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <deque>
#include <mutex>

#include "support/regular_file.h"

namespace logger {
namespace {

constexpr std::size_t kTailMax = 500;

std::mutex g_m;
std::string g_path;
int g_fd = -1;
std::deque<std::string> g_tail;
// The newest lines of g_tail that no file has received yet.
std::size_t g_unwritten = 0;
// Where this process began appending to g_fd, and how much it has appended since.
off_t g_start = 0;
off_t g_appended = 0;

void write_fd(const std::string& line) {
    const std::string out = line + "\n";
    std::size_t done = 0;
    // One write per line: with O_APPEND, lines of several processes interleave whole.
    while (done < out.size()) {
        ssize_t n = write(g_fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
        g_appended += n;
    }
}

void add_line(const char* level, const std::string& message) {
    time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    std::string line = std::string(stamp) + " " + level + " " + message;
    g_tail.push_back(line);
    if (g_tail.size() > kTailMax) g_tail.pop_front();
    if (g_fd >= 0)
        write_fd(line);
    else if (g_unwritten < kTailMax)
        ++g_unwritten;
}

void write_line(const char* level, const std::string& message) {
    std::lock_guard<std::mutex> lock(g_m);
    add_line(level, message);
}

// Opens g_path for appending; on refusal the reason is logged (to memory) and false returned.
bool open_file() {
    regular_file::Refusal why;
    const int fd =
        regular_file::open(g_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600, &why);
    if (fd < 0) {
        const char* what = regular_file::describe(
            why, why == regular_file::Refusal::Missing ? "nicht anlegbar" : "nicht beschreibbar");
        add_line("WARN ", std::string("Protokolldatei ") + what + ": " + g_path);
        return false;
    }
    // A log of an older version may have been created world-readable. Best effort.
    (void)fchmod(fd, 0600);
    g_fd = fd;
    g_start = lseek(fd, 0, SEEK_END);
    if (g_start < 0) g_start = 0;
    g_appended = 0;
    return true;
}

void write_unwritten() {
    const std::size_t n = g_unwritten < g_tail.size() ? g_unwritten : g_tail.size();
    for (std::size_t i = g_tail.size() - n; i < g_tail.size(); ++i) write_fd(g_tail[i]);
    g_unwritten = 0;
}

}  // namespace

void init(const std::string& dir, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_m);
    if (g_fd >= 0) return;
    g_path = dir + "/" + name + ".log";
    if (open_file()) write_unwritten();
}

void start_new_file() {
    std::lock_guard<std::mutex> lock(g_m);
    if (g_path.empty()) return;
    struct stat st {};
    const bool present = lstat(g_path.c_str(), &st) == 0;
    if (present && S_ISDIR(st.st_mode)) return;  // refused at init; nothing can take its place
    struct stat own {};
    const bool ours = g_fd >= 0 && present && fstat(g_fd, &own) == 0 && own.st_ino == st.st_ino &&
                      own.st_dev == st.st_dev;
    // Nobody else has appended since this process began: its end is where it began.
    const bool untouched = ours && st.st_size == g_start + g_appended;
    if (untouched && g_start == 0) return;  // no earlier run in it: it is this run's already
    if (present && rename(g_path.c_str(), (g_path + ".1").c_str()) != 0) {
        add_line("WARN ", "Protokoll nicht erneuerbar, es wird fortgesetzt: " + g_path);
        return;
    }
    if (g_fd >= 0) {
        // The previous run's log gives back this run's first lines; they go to the new file.
        if (untouched) (void)ftruncate(g_fd, g_start);
        close(g_fd);
        g_fd = -1;
    }
    g_unwritten = g_tail.size();
    if (open_file()) write_unwritten();
}

void info(const std::string& message) {
    write_line("INFO ", message);
}
void warn(const std::string& message) {
    write_line("WARN ", message);
}
void error(const std::string& message) {
    write_line("FEHLER", message);
}

std::vector<std::string> tail(std::size_t n) {
    std::lock_guard<std::mutex> lock(g_m);
    std::size_t count = n < g_tail.size() ? n : g_tail.size();
    return std::vector<std::string>(g_tail.end() - static_cast<std::ptrdiff_t>(count),
                                    g_tail.end());
}

std::string file_path() {
    std::lock_guard<std::mutex> lock(g_m);
    return g_path;
}

void shutdown() {
    std::lock_guard<std::mutex> lock(g_m);
    if (g_fd >= 0) {
        close(g_fd);
        g_fd = -1;
    }
}

}  // namespace logger
