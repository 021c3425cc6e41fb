// The renderer, the premultiplied blend mode and the two full-window layers.
#include "platform/internal/shared.h"

namespace platform {

SDL_Renderer* create_renderer() {
    return nullptr;
}
void layer_size(Layer&, int, int, bool) {}
void destroy_layer(Layer&) {}
SDL_BlendMode premul_mode() {
    return SDL_BLENDMODE_BLEND;
}
int round_px(double) {
    return 0;
}

}  // namespace platform
