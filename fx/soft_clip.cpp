/*
 * Wraps soft_clip_inline in an ordinary function that other code can link to.
 */
#include "fx/internal/fast_math.h"
#include "fx/params.h"

namespace fx {

float soft_clip(float x) {
    return soft_clip_inline(x);
}

}  // namespace fx
