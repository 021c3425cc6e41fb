// The one reader of the server's lists: what both snapshots (the decision pass's and the sound
// chain's) take from the server info, the sinks and the sink inputs. Control thread, main-loop
// lock held; each request is awaited (server::wait_op).
#pragma once

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/internal/snapshot.h"

namespace audio::collect {

struct Sink {
    SinkEntry entry;
    bool chain2 = false;  // "quorrel.chain" = "2"
};

struct Input {
    uint32_t index = UINT32_MAX;
    uint32_t sink = UINT32_MAX;
    uint32_t client = UINT32_MAX;
    std::string app;  // "application.name", empty without one
};

// A property's value, or null (also without a property list).
const char* prop(pa_proplist* pl, const char* key);

// Each is true when the server answered in time.
// The server's default sink into out; left alone when the server names none.
bool default_sink(pa_context* c, std::string* out);
// Appends every sink, in the server's order.
bool sinks(pa_context* c, std::vector<Sink>* out);
// Appends every sink input, in the server's order.
bool inputs(pa_context* c, std::vector<Input>* out);
// The name the server gives itself ("pulseaudio", or "PulseAudio (on PipeWire …)").
bool server_name(pa_context* c, std::string* out);

}  // namespace audio::collect
