// Range limiting that also catches NaN, so one bad value cannot poison a smoothed state.
#pragma once

namespace fx {

// NaN gives lo; the comparisons are written so that it fails both tests.
inline float clamp_value(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    if (v > hi) return hi;
    return v;
}

}  // namespace fx
