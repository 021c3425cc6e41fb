#include "audio/internal/server_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/logger.h"
#include "support/regular_file.h"

namespace audio::server_lock {
namespace {

int g_fd = -1;
std::string g_path;
// No lock can be kept here: every take answers true.
bool g_unprotected = false;
bool g_held = false;

// A directory of this user's alone; a name someone else took is not used.
bool private_dir(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

std::string runtime_dir() {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && private_dir(xdg)) return xdg;
    // Without a session's runtime directory (a headless or root login), one of our own in /tmp.
    std::string dir = "/tmp/orvalune-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return "";
    return private_dir(dir) ? dir : "";
}

// Two spellings of one local socket name the same server.
std::string server_key(std::string s) {
    if (!s.empty() && s[0] == '{') {
        size_t end = s.find('}');
        if (end != std::string::npos) s.erase(0, end + 1);
    }
    if (s.rfind("unix:", 0) == 0) s.erase(0, 5);
    if (!s.empty() && s[0] == '/') {
        char real[PATH_MAX];
        if (realpath(s.c_str(), real)) s = real;
    }
    return s;
}

uint64_t fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

void unprotected(const std::string& path) {
    if (!g_unprotected)
        logger::warn("Sperre fuer den Tonserver nicht moeglich, ohne Schutz vor zweitem Start: " +
                     (path.empty() ? std::string("kein Laufzeitverzeichnis") : path));
    g_unprotected = true;
}

// The file at path is still the one fd locks: a holder that gave up removes its file, and a lock
// on the removed file would exclude nobody.
bool still_linked(int fd, const std::string& path) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

std::string path_for(const std::string& server) {
    std::string dir = runtime_dir();
    if (dir.empty()) return "";
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(fnv1a(server_key(server))));
    return dir + "/Orvalune-server-" + hex + ".lock";
}

bool take(const std::string& server) {
    const std::string path = path_for(server);
    if (g_fd >= 0 && path == g_path) return g_held = true;
    release();
    if (path.empty()) {
        unprotected(path);
        return g_held = true;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd =
            regular_file::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600, nullptr);
        if (fd < 0) {
            unprotected(path);
            return g_held = true;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            close(fd);
            if (busy) return g_held = false;
            unprotected(path);
            return g_held = true;
        }
        if (!still_linked(fd, path)) {
            close(fd);
            continue;
        }
        g_fd = fd;
        g_path = path;
        const std::string line = std::to_string(getpid()) + "\n";
        if (ftruncate(fd, 0) == 0 && pwrite(fd, line.data(), line.size(), 0) < 0) {
            // The lock alone keeps the others out; the process id is only for people reading it.
        }
        return g_held = true;
    }
    return g_held = false;
}

bool held() {
    return g_held;
}

void release() {
    g_held = false;
    if (g_fd < 0) return;
    // Removed while still locked: whoever opened it meanwhile finds it unlinked and opens anew.
    unlink(g_path.c_str());
    close(g_fd);
    g_fd = -1;
    g_path.clear();
}

}  // namespace audio::server_lock
