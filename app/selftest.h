// "--selftest": recomputes effects, spectrum and settings handling without a sound server.
#pragma once

namespace selftest {

// Prints one line per check; returns the process exit code (0 when every check passed).
int run();

}  // namespace selftest
