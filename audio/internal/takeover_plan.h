// The takeover's decisions over a snapshot, without the server: where the processed sound goes,
// which sink should be the default, and which streams are gathered on it. The decision pass
// carries them out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/internal/snapshot.h"

namespace audio::takeover_plan {

struct Route {
    std::string target;      // the sink the processed sound is played into
    bool no_device = false;  // the user's choice is missing (or names a front sink)
    bool eq_feeds = false;   // an older equalizer plays into the own sink, in front of us
};

// A listed sink that is neither the own sink nor the equalizer's: the compressor's, limiter's and
// visualiser's count, as the device list shows them.
bool listed_outside_front(const Snapshot& snap, const std::string& name);
// The user's choice if it is there, else the followed device; without a choice, an equalizer that
// is not in front of us gets the processed sound.
Route route(const Snapshot& snap, const std::string& want_output, const std::string& follow);
// The own sink; the older equalizer's sink while it plays into ours, so that it stays in front.
std::string wanted_default(const Snapshot& snap, bool eq_feeds);
// Streams of other applications (not the equalizer's) on the target, the default or the own
// sink, that are not on the wanted default yet. Empty when the wanted default is not listed.
std::vector<uint32_t> gather(const Snapshot& snap, const std::string& wanted,
                             const std::string& target, uint32_t own_client);

}  // namespace audio::takeover_plan
