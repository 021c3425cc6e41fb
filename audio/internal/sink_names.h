// The fixed sink names of the application family: which sinks are never offered as outputs or
// followed, and which belong to a sister application.
#pragma once

#include <string>

namespace audio::sink_names {

// The own sink and the equalizer's sinks: never an output device, never followed.
bool is_front(const std::string& name);
// The front sinks plus the compressor's, limiter's and visualiser's.
bool is_family(const std::string& name);

}  // namespace audio::sink_names
