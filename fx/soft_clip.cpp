#include <cmath>

#include "fx/params.h"

namespace fx {

// Linear up to 0.9, then a tanh knee that approaches 0.98 with a continuous slope.
float soft_clip(float x) {
    const float a = std::fabs(x);
    if (a <= 0.9f) return x;
    return std::copysign(0.9f + 0.08f * std::tanh((a - 0.9f) / 0.08f), x);
}

}  // namespace fx
