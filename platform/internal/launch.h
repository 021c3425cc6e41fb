// Starting the desktop's link handler. Only for the files of platform/ and their tests.
#pragma once

namespace platform {

// Runs "xdg-open" with the address as its only argument, detached, never through a shell;
// false when it could not be started.
bool launch_xdg_open(const char* uri);

}  // namespace platform
