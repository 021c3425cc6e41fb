// The decision pass and the hand-back. Control thread, main-loop lock held.
#pragma once

#include <string>

#include "audio/internal/snapshot.h"

namespace audio::takeover {

void reconcile(bool active, const std::string& want_output, bool takeover, int want_mute);
// Hands the applications back to the target and removes the own sink; true when that is
// confirmed (then the watchdog is disarmed).
bool teardown(const Snapshot& snap, const std::string& target, bool takeover);

}  // namespace audio::takeover
