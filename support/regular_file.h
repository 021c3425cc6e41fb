// Opening a file under a name that anyone with access to the directory may have taken over: a
// FIFO, a device or a directory is refused without blocking, a symbolic link where the caller
// asks for O_NOFOLLOW.
#pragma once

#include <sys/types.h>

namespace regular_file {

enum class Refusal { None, Missing, Link, NotRegular, Denied, Other };

// open(2) with O_NONBLOCK and O_CLOEXEC added, then a check of the open descriptor: anything but
// a regular file is closed again and refused. Never pass O_TRUNC (it would act before the check):
// truncate the returned descriptor instead. O_NONBLOCK is cleared again on success. Returns the
// descriptor, or -1 with the reason in *why (may be null). Async-signal-safe.
int open(const char* path, int flags, mode_t mode, Refusal* why);
// For a log line: "ist ein symbolischer Verweis", "keine gewoehnliche Datei", else otherwise.
const char* describe(Refusal why, const char* otherwise);

}  // namespace regular_file
