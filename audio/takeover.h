// The decision pass and the hand-back. Control thread, main-loop lock held.
#pragma once

#include <string>

#include "audio/snapshot.h"

namespace audio::takeover {

void reconcile(bool active, const std::string& want_output, bool takeover, int want_mute);
// Hands the applications back to the target and removes the own sink.
void teardown(const Snapshot& snap, const std::string& target, bool takeover);

// Counts one taking back of the default device; true when the engine must give up.
bool takeover_fight();

}  // namespace audio::takeover
