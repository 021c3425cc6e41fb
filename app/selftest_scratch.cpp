#include "app/internal/selftest_scratch.h"

#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace selftest {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kPasses = 8;

// Static: the handler must not allocate.
char g_dir[4096];
struct sigaction g_previous[std::size(kSignals)];
bool g_armed[std::size(kSignals)];

struct Dirent64 {
    unsigned long long d_ino;
    long long d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

// For the handler, async-signal-safe: raw getdents64, unlinkat and rmdir. The checks write plain
// files only; a directory inside goes only if empty. Removing while reading may skip entries,
// hence the passes.
void remove_tree() {
    if (g_dir[0] == '\0') return;
    for (int pass = 0; pass < kPasses && rmdir(g_dir) != 0; ++pass) {
        const int fd = open(g_dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        alignas(8) char buf[4096];
        long n;
        while ((n = syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0) {
            for (long off = 0; off < n;) {
                const Dirent64* d = reinterpret_cast<const Dirent64*>(buf + off);
                off += d->d_reclen;
                const char* name = d->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (unlinkat(fd, name, 0) != 0 && errno == EISDIR) unlinkat(fd, name, AT_REMOVEDIR);
            }
        }
        close(fd);
    }
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}

void on_signal(int sig) {
    const int saved = errno;
    remove_tree();
    errno = saved;
    // SA_RESETHAND gave the signal its default action back: ends the run as it would have.
    raise(sig);
}

void arm() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        g_armed[i] = false;
        if (sigaction(kSignals[i], nullptr, &g_previous[i]) != 0) continue;
        // nohup and friends ignore SIGHUP on purpose; a handler must not undo that.
        if (g_previous[i].sa_handler == SIG_IGN) continue;
        g_armed[i] = sigaction(kSignals[i], &sa, nullptr) == 0;
    }
}

void disarm() {
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (g_armed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
}

}  // namespace

std::string make_scratch_dir(const char* templ) {
    std::snprintf(g_dir, sizeof g_dir, "%s", templ);
    // The signals wait while the handler is armed and the directory made, so none of them finds
    // a directory without a handler or a handler with a half-written name.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : kSignals) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    arm();
    const bool made = mkdtemp(g_dir) != nullptr;
    if (!made) {
        g_dir[0] = '\0';
        disarm();
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return made ? std::string(g_dir) : std::string();
}

void remove_scratch_dir() {
    if (g_dir[0] != '\0') nftw(g_dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : kSignals) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    g_dir[0] = '\0';
    disarm();
    sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace selftest
