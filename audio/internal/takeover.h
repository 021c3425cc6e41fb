// The decision pass and the hand-back. Control thread, main-loop lock held.
#pragma once

#include <string>

#include "audio/internal/snapshot.h"

namespace audio::takeover {

void reconcile(bool active, const std::string& want_output, bool takeover, int want_mute);
// Hands the applications back to the target and removes the own sink; true when that is
// confirmed (then the watchdog is disarmed).
bool teardown(const Snapshot& snap, const std::string& target, bool takeover);

// Counts one taking back of the default device; true when the engine must give up.
bool takeover_fight();

// Whether the default held by the engine was changed by someone else: only then is taking it
// back a fight. An unanswered request (empty name) is no change.
bool taken_from_us(const std::string& server_default, const std::string& wanted);
// The server's default is the sink the engine wanted: from now on a change is someone else's.
void holds_default(const std::string& sink);
// The engine gave the default up, or lost its sink or its connection: its next takeover is its
// own doing again.
void released_default();

}  // namespace audio::takeover
