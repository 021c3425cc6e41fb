#include "audio/chain_hook.h"

namespace audio::chain_hook {

// TODO(sound chain): read the members' sinks and client properties and compute the real plan.
Plan plan(const std::string&) {
    return Plan{};
}

void head_duties(const Plan&, bool, bool) {}

bool leave(const Snapshot&, const std::string&, bool) {
    return false;
}

}  // namespace audio::chain_hook
