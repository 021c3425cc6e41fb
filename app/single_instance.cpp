#include "app/internal/single_instance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "support/logger.h"
#include "support/regular_file.h"

namespace single_instance {
namespace {

// Stays open, and the lock held, until the process ends.
int g_lock_fd = -1;

// A decimal process id greater than 1, or 0.
long parse_pid(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || errno != 0 || v <= 1) return 0;
    return v;
}

}  // namespace

bool acquire(const std::string& config_dir) {
    const std::string path = config_dir + "/Orvalune.lock";
    // A link would have us truncate its target, a FIFO would block the start.
    regular_file::Refusal why;
    const int fd = regular_file::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600, &why);
    if (fd < 0) {
        const char* what = regular_file::describe(why, "nicht zu oeffnen");
        logger::warn(std::string("Sperrdatei ") + what +
                     ", ohne Schutz vor zweitem Start: " + path);
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        g_lock_fd = fd;
        if (ftruncate(fd, 0) == 0) {
            const std::string line = std::to_string(getpid()) + "\n";
            if (pwrite(fd, line.data(), line.size(), 0) < 0) {
                // The lock alone still keeps a second start out.
            }
        }
        logger::start_new_file();
        return true;
    }
    if (errno != EWOULDBLOCK) {
        // No lock support here (some network file systems): that is no running instance.
        close(fd);
        logger::warn("Sperrdatei nicht sperrbar, ohne Schutz vor zweitem Start: " + path);
        return true;
    }
    char buf[32] = {};
    const ssize_t n = pread(fd, buf, 31, 0);
    close(fd);
    if (n > 0) {
        const long pid = parse_pid(buf);
        if (pid > 1) kill(static_cast<pid_t>(pid), SIGUSR1);
    }
    return false;
}

}  // namespace single_instance
