// Child processes: a program run to its end with its output, a program driven through its
// stdin and stdout, and waiting for a condition.
#include "tests/audio/rig_util.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace rig {

namespace {

// Deadlines use the steady clock, so a change of the wall clock cannot stretch or cut a wait.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Non-blocking reads let a loop go back to its deadline check, and close-on-exec keeps later
// children from inheriting the descriptor.
void set_nonblock_cloexec(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

// Searches PATH for the program and collects its stdout; stderr is not captured. Output read
// before a timeout is still returned, while status is set only after a normal exit within the
// deadline.
RunResult run(const std::vector<std::string>& argv, int timeout_ms) {
    RunResult r;
    int out[2];
    if (argv.empty() || pipe(out) != 0) return r;
    pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        // The child gets an empty stdin, so it cannot wait on or swallow the test's own input.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // _exit skips the parent's exit handlers and stdio buffers, which the fork copied. A
        // program that cannot be executed shows up as status 127.
        _exit(127);
    }
    // The parent must drop its write end, or read would not report end of file after the child
    // exits.
    close(out[1]);
    set_nonblock_cloexec(out[0]);
    int64_t deadline = now_ms() + timeout_ms;
    bool timed_out = false;
    for (;;) {
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        // A poll timeout is not handled here; the next turn finds no time left and sets timed_out.
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = read(out[0], buf, sizeof buf);
        if (got > 0) {
            r.out.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
            break;
        }
    }
    close(out[0]);
    if (timed_out) kill(pid, SIGKILL);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    if (!timed_out && WIFEXITED(st)) r.status = WEXITSTATUS(st);
    return r;
}

// The last check after the deadline catches a condition that came true during the final sleep.
// With a timeout of 0 the condition is tested once.
bool wait_until(const std::function<bool()>& cond, int timeout_ms, int poll_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return cond();
}

// Samples the condition, so a change that comes and goes between two polls is not seen.
bool holds_for(const std::function<bool()>& cond, int timeout_ms, int poll_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
        if (!cond()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(poll_ms));
    }
    return cond();
}

// Child processes

Proc::~Proc() {
    // A normal end first, so that a program holding the sound hands it back.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGTERM);
        if (wait(5000) == -1) {
            kill(pid_, SIGKILL);
            wait(5000);
        }
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

// Uses execve, so argv[0] must be a path and PATH is not searched. True means that the fork
// worked; a failed exec appears later as exit code 127 in the status from wait.
bool Proc::start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (argv.empty() || pipe(in) != 0) return false;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    std::vector<std::string> envs;
    // Entries in env replace inherited ones of the same name: with "A=1" given, an inherited "A=0"
    // is left out rather than passed on as a duplicate.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& x) {
            return x.substr(0, x.find('=')) == name;
        });
        if (!replaced) envs.push_back(entry);
    }
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> args, envp;
    // These pointers borrow from argv and envs, which must stay unchanged until the exec. Building
    // them before the fork leaves the child no allocation to do.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        return false;
    }
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
    // The write end stays blocking, so send waits for room in a full pipe.
    fcntl(in_, F_SETFD, FD_CLOEXEC);
    set_nonblock_cloexec(out_);
    pid_ = pid;
    reaped_ = false;
    return true;
}

// With SIGPIPE blocked in this thread, writing to a child that has gone fails and returns false
// instead of ending the test process.
bool Proc::send(const std::string& line) {
    if (in_ < 0) return false;
    std::string s = line + "\n";
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    ssize_t n = write(in_, s.data(), s.size());
    // A SIGPIPE raised by this write is still pending; consume it before unblocking.
    timespec zero{0, 0};
    sigtimedwait(&block, nullptr, &zero);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n == static_cast<ssize_t>(s.size());
}

// The child reads end of file once its input is drained; the -1 makes later sends fail and stops a
// second close.
void Proc::close_stdin() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

// Buffered text is tried before the deadline, so a complete line is returned even with a timeout
// of 0. From "a\nb" it returns "a" and keeps "b", which is not handed out until its newline
// arrives.
bool Proc::read_line(std::string* line, int timeout_ms) {
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        size_t nl = buf_.find('\n');
        if (nl != std::string::npos) {
            *line = buf_.substr(0, nl);
            buf_.erase(0, nl + 1);
            lines_.push_back(*line);
            return true;
        }
        if (out_ < 0) return false;
        int left = static_cast<int>(deadline - now_ms());
        if (left <= 0) return false;
        pollfd p{out_, POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buf[4096];
        ssize_t got = read(out_, buf, sizeof buf);
        if (got > 0) {
            buf_.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
            // With out_ at -1 the next turn returns false at once instead of waiting out the
            // timeout.
            close(out_);
            out_ = -1;
        }
    }
}

// One deadline covers all the lines read. Lines that do not match are consumed, but read_line has
// kept them in lines_.
bool Proc::wait_for_line(const std::string& text, int timeout_ms, std::string* line) {
    int64_t deadline = now_ms() + timeout_ms;
    std::string l;
    while (read_line(&l, static_cast<int>(std::max<int64_t>(0, deadline - now_ms())))) {
        if (l.find(text) != std::string::npos) {
            if (line) *line = l;
            return true;
        }
    }
    return false;
}

// After reaping, the system may give the pid to another process, so no signal is sent then.
void Proc::signal(int sig) {
    if (pid_ > 0 && !reaped_) kill(pid_, sig);
}

// Returns the raw waitpid status, not the exit code: exit code 3 comes back as 768, to be decoded
// with WEXITSTATUS. A timeout, an error or a missing child gives -1.
int Proc::wait(int timeout_ms) {
    if (pid_ <= 0) return -1;
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return st;
        }
        if (r < 0 && errno != EINTR) return -1;
        if (now_ms() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool alive(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (pid <= 0 || !std::getline(in, stat)) return false;
    // The program name in parentheses may itself contain ")", so the last one counts. In "42 (a)
    // b) S 1" it is at index 8 and the state at 10. A zombie counts as not alive.
    size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

// A non-empty environment variable beats the compiled-in directory. The result is empty when
// nothing exists at the path.
std::string built(const std::string& relative) {
    const char* env = std::getenv("ORVL_BUILD_DIR");
    std::string dir = env && *env ? env : ORVL_BINARY_DIR;
    std::string path = dir + "/" + relative;
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? path : "";
}

}  // namespace rig
