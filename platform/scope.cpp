// The oscilloscope drawn straight with the renderer: envelope mesh and mean line.
#include "platform/internal/shared.h"

namespace platform {

void draw_scope(const gfx::Rect&) {}
void polyline(const SDL_FPoint*, int) {}
void polyline_batched(const SDL_FPoint*, int) {}

}  // namespace platform
