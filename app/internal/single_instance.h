// One running instance per configuration directory: a lock file holding the owner's process id.
#pragma once

#include <string>

namespace single_instance {

// True when this process now holds the lock, or when the lock file could not be used (then the
// program runs unprotected, and the log says why). False when another process holds it; that
// process has been asked to raise its window if the file names a usable process id. The holder
// alone starts a new log (logger::start_new_file), keeping the previous run's one.
bool acquire(const std::string& config_dir);

}  // namespace single_instance
