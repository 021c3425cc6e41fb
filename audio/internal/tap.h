// The oscilloscope ring and the peak meters, fed by the read callback.
#pragma once

namespace audio::tap_ring {

inline constexpr int kFrames = 8192;

// Interleaved stereo frames; also counts an empty block.
void push(const float* frames, int count);

}  // namespace audio::tap_ring
