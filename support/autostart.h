// Start at login: one XDG autostart entry, written for the way the program was installed, and
// mended at start-up when it names an AppImage that has gone away. The state lives only in the
// file system.
#pragma once

#include <string>

namespace autostart {

// The entry file exists. False when there is no usable home directory.
bool enabled();
// Writes (on) or removes (off) the entry; args, when not empty, are appended to its command.
// True when the entry was written or removed.
bool set(bool on, const std::string& args);
// The entry's Exec value; empty when the file is missing, unreadable or has none.
std::string command();
// Rewrites an entry whose AppImage no longer exists so that it names the running one.
void migrate();

// The directory of the entry; empty when autostart is not available.
std::string directory();
// A path as one quoted argument of an Exec value.
std::string quoted(const std::string& path);
// The program path an Exec value names, with every level of escaping undone.
std::string program_path(const std::string& exec);

}  // namespace autostart
