// One running instance per configuration directory: a lock file holding the owner's process id.
#pragma once

#include <string>

namespace single_instance {

// True when this process now holds the lock, or when no lock file could be opened (then the
// program runs unprotected). False when another process holds it; that process has been asked
// to raise its window if the file names a usable process id.
bool acquire(const std::string& config_dir);

}  // namespace single_instance
