// The frame tick's steps, each callable on its own with an explicit time.
#pragma once

#include <cstdint>

namespace ui {

// One whole tick at the given time; true while something still moves.
bool frame_tick(std::uint64_t now);
// Moves a running glide to time now; true while it still runs.
bool glide_step(std::uint64_t now);
// Trigger, gain and live flag from the newest 8192 frames (oldest first) of both channels;
// dt in seconds since the previous tick.
void scope_step(const float* left, const float* right, float dt);

}  // namespace ui
