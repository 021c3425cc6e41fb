// The watchdog: a child process forked at start that restores the system's sound when the
// application dies while it holds the default device. The parent talks to it over a pipe.
#pragma once

#include <cstddef>
#include <string>

namespace guard {

// Parent side. start runs once, before any thread exists; the rest may run on any thread.
void start();
void armed(const std::string& device);
void disarmed();
// The normal end: "Q", unless still armed, then the pipe closes.
void stop();
// Makes fd the write end the messages go to (start does this with its pipe).
void use_pipe(int fd);

// Child side.
struct Watch {
    std::string buf;  // bytes read but not yet ended by "\n"
    std::string device;
    bool armed = false;
    bool quit = false;
};
// Interprets and removes every complete line in w->buf.
void take_lines(Watch* w);
// Reads the pipe until it ends; true when the end came unannounced while armed.
bool watch(int fd, Watch* w);
// The child process: watches fd, rescues if due and ends with _exit. Never returns.
[[noreturn]] void child(int fd);

}  // namespace guard
