// A piece of a test run in a forked child with a time limit: a hang or a crash shows as such
// instead of stopping the test binary, and the child may drop to another user.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

struct ChildResult {
    bool finished = false;  // ended before the time limit (else it was killed)
    int status = 0;         // as from waitpid
    std::string out;        // what it wrote to the descriptor it was given
    std::string err;        // its standard error

    bool exited_ok() const { return finished && WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    std::string describe() const {
        if (!finished) return "hung: killed at the time limit";
        if (WIFSIGNALED(status)) return "died of signal " + std::to_string(WTERMSIG(status));
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
};

inline long long child_now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// fn(int out_fd) runs in the child and returns its exit code. With uid >= 0 the child first
// becomes that user (and group) with no supplementary groups. stdin is /dev/null.
template <typename Fn>
ChildResult run_child(Fn fn, int limit_ms, int uid = -1) {
    ChildResult r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        dup2(err[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        if (uid >= 0) {
            if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(uid)) != 0 ||
                setuid(static_cast<uid_t>(uid)) != 0)
                _exit(125);
        }
        _exit(fn(out[1]));
    }
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    long long deadline = child_now_ms() + limit_ms;
    bool out_open = true, err_open = true, reaped = false;
    while (!reaped || out_open || err_open) {
        if (!reaped && waitpid(pid, &r.status, WNOHANG) == pid) {
            reaped = true;
            r.finished = true;
            // A grandchild may hold the pipes a little longer; do not wait for it for ever.
            if (deadline > child_now_ms() + 2000) deadline = child_now_ms() + 2000;
        }
        const long long left = deadline - child_now_ms();
        if (left <= 0) break;
        struct pollfd fds[2] = {{out_open ? out[0] : -1, POLLIN, 0},
                                {err_open ? err[0] : -1, POLLIN, 0}};
        poll(fds, 2, static_cast<int>(left < 20 ? left : 20));
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
            else
                (i == 0 ? out_open : err_open) = false;
        }
    }
    if (!reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &r.status, 0);
        r.finished = false;
    }
    close(out[0]);
    close(err[0]);
    return r;
}
