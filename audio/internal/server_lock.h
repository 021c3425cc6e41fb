// One engine per sound server: a lock file in the user's runtime directory, named after the
// server, that every instance takes before it decides anything about the server's sinks. The
// configuration directory's lock does not cover two instances with different configuration
// directories, and two checks of the server's streams can both find nothing when two instances
// start at the same moment.
#pragma once

#include <string>

namespace audio::server_lock {

// True when this process holds the lock for this server (now or from before), or when no lock
// can be kept here at all (the engine then relies on the server's streams alone). False while
// another process holds it. Control thread.
bool take(const std::string& server);
// Whether the last take succeeded.
bool held();
// Gives the lock up and removes its file; nothing when none is held.
void release();
// The lock file for a server string ("unix:/run/user/1000/pulse/native", "tcp:host:4713");
// empty when there is no usable runtime directory.
std::string path_for(const std::string& server);

}  // namespace audio::server_lock
