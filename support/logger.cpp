#include "support/logger.h"

#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

namespace logger {
namespace {

constexpr std::size_t kTailMax = 500;

std::mutex g_m;
std::string g_path;
FILE* g_f = nullptr;
std::deque<std::string> g_tail;

void write_line(const char* level, const std::string& message) {
    std::lock_guard<std::mutex> lock(g_m);
    time_t now = time(nullptr);
    struct tm lt {};
    localtime_r(&now, &lt);
    char stamp[16];
    snprintf(stamp, sizeof stamp, "%02d:%02d:%02d", lt.tm_hour, lt.tm_min, lt.tm_sec);
    std::string line = std::string(stamp) + " " + level + " " + message;
    g_tail.push_back(line);
    if (g_tail.size() > kTailMax) g_tail.pop_front();
    if (g_f) {
        fwrite(line.data(), 1, line.size(), g_f);
        fputc('\n', g_f);
        fflush(g_f);
    }
}

}  // namespace

void init(const std::string& dir, const std::string& name) {
    std::lock_guard<std::mutex> lock(g_m);
    if (g_f) return;
    g_path = dir + "/" + name + ".log";
    g_f = fopen(g_path.c_str(), "we");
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
    if (g_f) {
        fclose(g_f);
        g_f = nullptr;
    }
}

}  // namespace logger
