// Where the sound chain with the sister applications joins the decision pass and the hand-back.
// Control thread with the main-loop lock held, except peek (main-loop thread).
#pragma once

#include <pulse/pulseaudio.h>

#include <string>

#include "audio/internal/chain.h"
#include "audio/internal/snapshot.h"

namespace audio::chain_hook {

// This application's place in the chain for the pass; want is the user's available choice.
chain::ChainPlan plan(const std::string& want);
// Effects on with an active chain: the head's duties in place of the normal takeover, then
// publishing. Only called when plan().active; fresh_sink when this pass loaded the own sink.
void head_duties(const chain::ChainPlan& plan, bool takeover, bool no_device, bool fresh_sink);
// Hand-back: leaves an active chain to the successor, with the own sink unloaded; false when there
// is no chain to leave. The caller forgets the module and tells the watchdog.
bool leave(const Snapshot& snap, const std::string& target, bool takeover);
// Server change: asks for the new default device without waiting, so that a real device the user
// picked in the system settings is noticed even when the takeover puts the own sink back at once.
void peek(pa_context* c);

}  // namespace audio::chain_hook
