// The self-test's scratch configuration directory, which must not outlive the run even when
// Ctrl-C, a hang-up, a kill or a closed pipe (`--selftest | head`) ends it half-way.
#pragma once

#include <string>

namespace selftest {

// Creates it from the template (mkdtemp) and arms the removal on SIGINT, SIGTERM, SIGHUP and
// SIGPIPE (a signal the caller ignores stays ignored). Empty when it could not be created.
std::string make_scratch_dir(const char* templ);
// Removes it with everything in it and gives the four signals their previous actions back.
void remove_scratch_dir();

}  // namespace selftest
