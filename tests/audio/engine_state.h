// The engine's published side, set and read without a sound server, for the interface's tests:
// what the engine would show (status, devices, scope) and what the interface handed it.
#pragma once

#include <string>
#include <vector>

#include "audio/engine.h"
#include "fx/params.h"

namespace engine_state {

void set_status(const audio::Status& status);
void set_devices(std::vector<audio::Device> list);
// Interleaved stereo frames into the scope ring, as the read callback feeds it.
void push_scope(const float* frames, int count);

fx::Params params();
std::string restore_hint();

}  // namespace engine_state
