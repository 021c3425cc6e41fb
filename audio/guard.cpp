#include "audio/guard.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <mutex>

#include "audio/engine.h"

namespace guard {
namespace {

int g_fd = -1;
std::string g_last;
std::mutex g_mtx;

// g_mtx held.
void send_locked(const std::string& message) {
    if (g_fd < 0 || message == g_last) return;
    g_last = message;
    std::string line = message + "\n";
    // A dead watchdog must not disturb the application: SIGPIPE is ignored, the result too.
    ssize_t ignored = write(g_fd, line.data(), line.size());
    (void)ignored;
}

void send(const std::string& message) {
    std::lock_guard<std::mutex> lock(g_mtx);
    send_locked(message);
}

}  // namespace

void use_pipe(int fd) {
    std::lock_guard<std::mutex> lock(g_mtx);
    g_fd = fd;
    g_last.clear();
}

void start() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        close(fds[1]);
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != fds[0]) close(fd);
        child(fds[0]);
    }
    close(fds[0]);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    use_pipe(fds[1]);
}

void armed(const std::string& device) {
    send("A " + device);
}

void disarmed() {
    send("D");
}

void stop() {
    std::lock_guard<std::mutex> lock(g_mtx);
    // Still armed: the engine could not hand the sound back, so the end of the pipe lets the
    // watchdog do it once the server answers.
    if (g_last.compare(0, 2, "A ") != 0) send_locked("Q");
    if (g_fd >= 0) close(g_fd);
    g_fd = -1;
}

void take_lines(Watch* w) {
    size_t nl;
    while ((nl = w->buf.find('\n')) != std::string::npos) {
        std::string line = w->buf.substr(0, nl);
        w->buf.erase(0, nl + 1);
        if (line.compare(0, 2, "A ") == 0) {
            w->device = line.substr(2);
            w->armed = true;
        } else if (line == "D") {
            w->armed = false;
        } else if (line == "Q") {
            w->quit = true;
        }
    }
}

bool watch(int fd, Watch* w) {
    char chunk[512];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        w->buf.append(chunk, static_cast<size_t>(n));
        take_lines(w);
    }
    return w->armed && !w->quit;
}

void child(int fd) {
    signal(SIGINT, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    // The parent's crash handler must not write a report for the watchdog.
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL, SIGTRAP}) signal(sig, SIG_DFL);
    prctl(PR_SET_NAME, "Orvln-waechter", 0, 0, 0);
    Watch w;
    if (watch(fd, &w)) audio::rescue(w.device);
    _exit(0);
}

}  // namespace guard
