#include "support/crash_handler.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/logger.h"
#include "support/regular_file.h"
#include "support/version.h"

namespace crash_handler {
namespace {

constexpr size_t kPathMax = 1024;
constexpr int kFrames = 48;
constexpr size_t kReadLimit = 0x3FFFF;
constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP};

char g_report[kPathMax];
char g_log[kPathMax];
char g_early[kPathMax];

void copy_path(char* dst, const char* src) {
    std::snprintf(dst, kPathMax, "%s", src);
}

const char* env_nonempty(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Everything below up to on_crash runs inside the signal handler: write(2) only.
void put(int fd, const char* s) {
    size_t n = std::strlen(s);
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

void put_decimal(int fd, long long v) {
    char buf[24];
    char* p = buf + sizeof buf;
    *--p = '\0';
    bool negative = v < 0;
    unsigned long long u =
        negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (negative) *--p = '-';
    put(fd, p);
}

const char* signal_text(int sig) {
    switch (sig) {
        case 4:
            return "SIGILL (Illegal instruction)";
        case 5:
            return "SIGTRAP (Trap - usually a fatal GLib/GTK error)";
        case 6:
            return "SIGABRT (Abort)";
        case 7:
            return "SIGBUS (Bus error)";
        case 8:
            return "SIGFPE (Floating point exception)";
        case 11:
            return "SIGSEGV (Segmentation fault)";
        default:
            return "unknown signal";
    }
}

void put_env_line(int fd, const char* label, const char* name) {
    const char* v = env_nonempty(name);
    if (!v) return;
    put(fd, label);
    put(fd, v);
    put(fd, "\n");
}

void write_report(int fd, int sig) {
    put(fd, "=== Orvalune crash report ===\n");
    put(fd, "Version: ");
    put(fd, version::kVersion);
    put(fd, " (Build ");
    put(fd, version::kBuild);
    put(fd, ")\n");
    put_env_line(fd, "Snap revision: ", "SNAP_REVISION");
    put(fd, "Signal: ");
    put(fd, signal_text(sig));
    put(fd, "\nTime (unix): ");
    put_decimal(fd, static_cast<long long>(time(nullptr)));
    put(fd, "\n");
    struct utsname u;
    if (uname(&u) == 0) {
        put(fd, "System: ");
        put(fd, u.sysname);
        put(fd, " ");
        put(fd, u.release);
        put(fd, " ");
        put(fd, u.machine);
        put(fd, "\n");
    }
    put_env_line(fd, "Desktop: ", "XDG_CURRENT_DESKTOP");
    put_env_line(fd, "Session: ", "XDG_SESSION_TYPE");
    put(fd, "\nBacktrace:\n");
    void* frames[kFrames];
    int n = backtrace(frames, kFrames);
    if (n > 0) backtrace_symbols_fd(frames, n, fd);
    put(fd, "\nLog (written up to the crash):\n  ");
    put(fd, g_log[0] ? g_log : "(unknown)");
    put(fd, "\n=== end of report ===\n");
}

void on_crash(int sig) {
    // The first report path may lie in a shared directory such as /tmp, where a planted link,
    // FIFO or somebody else's file must neither redirect nor block the write.
    int fd = regular_file::open(g_report, O_WRONLY | O_CREAT | O_NOFOLLOW, 0600, nullptr);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && ftruncate(fd, 0) == 0)
            write_report(fd, sig);
        close(fd);
    }
    raise(sig);
}

// rename cannot cross file systems (the runtime directory is usually a tmpfs): copy into a new
// file beside the target, then rename that over it, so that whatever lies at the target is
// replaced and never opened.
bool copy_file(const char* from, const char* to) {
    int in = regular_file::open(from, O_RDONLY | O_NOFOLLOW, 0, nullptr);
    if (in < 0) return false;
    char tmp[kPathMax + 8];
    std::snprintf(tmp, sizeof tmp, "%s.XXXXXX", to);
    int out = mkostemp(tmp, O_CLOEXEC);
    bool ok = out >= 0;
    char buf[4096];
    while (ok) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t off = 0; ok && off < n;) {
            ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            off += w;
        }
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    if (ok && rename(tmp, to) != 0) ok = false;
    if (!ok && out >= 0) unlink(tmp);
    return ok;
}

}  // namespace

void install() {
    const char* dir = env_nonempty("XDG_RUNTIME_DIR");
    if (!dir) dir = env_nonempty("TMPDIR");
    if (!dir) dir = "/tmp";
    std::snprintf(g_report, kPathMax, "%s/%s_crash.txt", dir, "Orvalune");

    // The first call may load libgcc and allocate; get that over with outside the handler.
    void* one[1];
    backtrace(one, 1);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
}

void set_log_path(const std::string& path) {
    copy_path(g_log, path.c_str());
}

void set_report_path(const std::string& path) {
    copy_path(g_early, g_report);
    copy_path(g_report, path.c_str());
    if (std::strcmp(g_early, g_report) == 0) return;
    // Only a report of our own is taken along, never a file someone else left in /tmp.
    struct stat st;
    if (lstat(g_early, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) return;
    if (rename(g_early, g_report) == 0) return;
    if (errno == EXDEV && copy_file(g_early, g_report)) unlink(g_early);
}

std::string report_path() {
    return g_report;
}

bool pending_report(std::string* text) {
    // The report is offered for mailing: a link must not smuggle another file into it.
    regular_file::Refusal why;
    int fd = regular_file::open(g_report, O_RDONLY | O_NOFOLLOW, 0, &why);
    if (fd < 0) {
        if (why != regular_file::Refusal::Missing)
            logger::warn(std::string("Absturzbericht ") +
                         regular_file::describe(why, "nicht lesbar") +
                         ", uebergangen: " + g_report);
        return false;
    }
    std::string content;
    char buf[4096];
    while (content.size() <= kReadLimit) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (content.empty()) return false;
    if (text) *text = content;
    return true;
}

void clear_report() {
    unlink(g_report);  // never rmdir: a directory under that name is not ours to remove
}

}  // namespace crash_handler
