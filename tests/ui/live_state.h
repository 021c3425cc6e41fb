// The interface's live state as the frame tick leaves it, and the rectangles of its layout, for
// the window module's tests and benchmarks: known pictures without a sound engine or a layout
// pass.
#pragma once

#include <vector>

#include "gfx/gfx.h"

namespace live_state {

inline constexpr int kScopeFrames = 8192;

// The full view with no layout.
void reset_layout();
// A silent scope (not live, gain 1, window at the start) and meters at rest.
void reset_live();

// kScopeFrames samples per channel, oldest first.
void set_scope(const std::vector<float>& left, const std::vector<float>& right, bool live);
// Levels and held peaks in dB.
void set_meters(float value_l, float peak_l, float value_r, float peak_r);
void set_strip_meter(int module, float value, float peak);

// The first sample of the scope's window.
void set_scope_start(int first);

// Centre of knob k of strip s as the last layout left it.
void knob_centre(int s, int k, float* x, float* y);

void place_meter(const gfx::Rect& r);
void place_strip_level(int module, const gfx::Rect& r);
void place_title(const gfx::Rect& r);

}  // namespace live_state
