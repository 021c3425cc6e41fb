// The control thread: waits for wishes or server events, debounces them and runs one decision
// pass at a time; connects, reconnects and hands the system back before it ends.
#pragma once

namespace audio::control {

void control_loop();

}  // namespace audio::control
