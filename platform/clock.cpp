// The 64-bit millisecond clock over SDL's 32-bit counter.
#include <SDL.h>

#include "platform/internal/shared.h"
#include "platform/platform.h"

namespace compat {
std::uint32_t ticks() {
    return SDL_GetTicks();
}
}  // namespace compat

namespace platform {
std::uint64_t ticks_ms() {
    return compat::ticks();
}
}  // namespace platform
