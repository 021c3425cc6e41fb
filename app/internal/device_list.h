// The "--devices" run: the output devices as the engine sees them.
#pragma once

namespace device_list {

// Lists the devices with "*" on the followed one; the exit code (1 without a sound server).
int run();

}  // namespace device_list
