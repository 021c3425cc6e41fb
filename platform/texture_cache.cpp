// Small images rendered once per size, theme and scale and kept as textures.
#include "platform/internal/shared.h"

namespace platform {

void cache_key(char* out, std::size_t size, const char*, int, float, float, int) {
    if (size > 0) out[0] = 0;
}
SDL_Texture* cached_image(const char*, int, float, float, int, Painter, void*) {
    return nullptr;
}
void clear_cache() {}
std::size_t cache_size() {
    return 0;
}
void copy_part(SDL_Texture*, float, float, float, float, float, float) {}

}  // namespace platform
