#include "settings/internal/dir_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "support/logger.h"

namespace settings {
namespace {

constexpr long long kWaitNs = 5'000'000'000LL;
constexpr long kFirstPauseNs = 200'000;
constexpr long kLongestPauseNs = 2'000'000;

long long now_ns() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
}

}  // namespace

int lock_dir(const std::string& dir) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;  // the files in it fail as well, and say so
    // flock has no time limit of its own: poll, with short pauses, as the holder keeps it only
    // for one save.
    const long long deadline = now_ns() + kWaitNs;
    long pause = kFirstPauseNs;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;  // no locks on this file system
        if (now_ns() >= deadline) {
            logger::warn("Einstellungen: Sperre nicht erhalten, weiter ohne: " + dir);
            break;
        }
        struct timespec ts {
            0, pause
        };
        nanosleep(&ts, nullptr);
        if (pause < kLongestPauseNs) pause *= 2;
    }
    close(fd);
    return -1;
}

void unlock_dir(int fd) {
    if (fd >= 0) close(fd);  // closing releases the lock
}

}  // namespace settings
