// Saving and loading with recovery, serialised among all processes that use one configuration
// directory: an advisory lock on the directory itself, so that no extra file is needed.
#pragma once

#include <string>

namespace settings {

// Waits for the lock at most about five seconds, so that a stopped process that holds it can
// never hang another's start or save; past that (logged), or where the file system has no
// locks, the caller goes on without it. Returns the descriptor to hand to unlock_dir, or -1.
int lock_dir(const std::string& dir);
void unlock_dir(int fd);

}  // namespace settings
