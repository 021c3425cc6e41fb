// One sealed settings file on disk: reading it, with the reason when it is refused, and writing a
// new one under a name of its own.
#pragma once

#include <string>

#include "settings/settings.h"

namespace settings {

enum class FileState {
    Read,        // opened and authenticated
    Missing,     // no such file, or an empty one
    Unreadable,  // the open was refused (permissions)
    NotRegular,  // a FIFO, a directory, a device
    Damaged,     // too large, cut short, not sealed or altered
};

// The text for a log line ("nicht lesbar", ...); empty for Read and Missing.
const char* state_text(FileState state);
// Fills *out (may be null: authenticate only) on Read and leaves it alone otherwise. Follows a
// symbolic link: reading through one does no harm, and the name is replaced at the next save.
FileState read_sealed(const std::string& path, Settings* out);
// Writes data, flushed to the disk, into a new file main + ".tmp." + six random characters,
// created exclusively with mode 0600, so a leftover or planted name is never reused or followed.
// *tmp receives the name, also on failure; a file it created is removed again on failure.
bool write_new(const std::string& main, const std::string& data, std::string* tmp);
// Whether name (without directory) is a temporary file of main_name: main_name + ".tmp", as older
// versions called it, or main_name + ".tmp." + six characters.
bool is_temp_name(const std::string& main_name, const std::string& name);

}  // namespace settings
