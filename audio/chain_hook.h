// Where the sound chain with the sister applications joins the decision pass and the hand-back.
// The chain protocol itself is not part of this engine yet: no chain is ever active, and every
// pass takes the path of an application that runs alone.
#pragma once

#include <string>

#include "audio/snapshot.h"

namespace audio::chain_hook {

struct Plan {
    bool active = false;
    bool head = false;
    std::string plays_into;
    std::string device;
};

// This application's place in the chain for the pass; want is the user's available choice.
Plan plan(const std::string& want);
// Effects on with an active chain: the head's duties in place of the normal takeover, then
// publishing. Only called when plan().active.
void head_duties(const Plan& plan, bool takeover, bool no_device);
// Hand-back: leaves an active chain to the successor; false when there is no chain to leave.
bool leave(const Snapshot& snap, const std::string& target, bool takeover);

}  // namespace audio::chain_hook
