// Small images rendered once per size, theme and scale and kept as textures, and the 1:1 copy
// of their parts to the screen.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/internal/shared.h"
#include "theme/theme.h"

namespace platform {

namespace {

// No per-entry eviction: stale sizes pile up only on resizes, and a full reset is cheap.
constexpr std::size_t kCacheFull = 161;

// Transparent lookup: a hit costs no allocation.
std::map<std::string, SDL_Texture*, std::less<>> g_cache;

SDL_Texture* render_image(float w, float h, Painter paint, void* ctx) {
    const int pw = std::max(1, round_px(w * g_k));
    const int ph = std::max(1, round_px(h * g_k));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_set_device_scale(surface, g_k, g_k);
    cairo_t* cr = cairo_create(surface);
    gfx::set_context(cr);
    if (paint != nullptr) paint(ctx, w, h);
    gfx::set_context(nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    SDL_Texture* tex =
        SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, pw, ph);
    if (tex != nullptr) {
        upload(tex, surface, false);
        SDL_SetTextureBlendMode(tex, premul_mode());
    }
    cairo_surface_destroy(surface);
    return tex;
}

}  // namespace

void cache_key(char* out, std::size_t size, const char* name, int variant, float w, float h,
               int extra) {
    std::snprintf(out, size, "%s-%d-%.1fx%.1f-%d-%d-%.4f-%d", name, variant, static_cast<double>(w),
                  static_cast<double>(h), 0, theme::dark() ? 1 : 0, g_k, extra);
}

SDL_Texture* cached_image(const char* name, int variant, float w, float h, int extra, Painter paint,
                          void* ctx) {
    if (g_ren == nullptr || !(g_k > 0)) return nullptr;
    char key[256];
    cache_key(key, sizeof key, name, variant, w, h, extra);
    const auto it = g_cache.find(std::string_view(key));
    if (it != g_cache.end()) return it->second;

    if (g_cache.size() >= kCacheFull) clear_cache();
    SDL_Texture* tex = render_image(w, h, paint, ctx);
    // Not cached when missing: the next frame tries again.
    if (tex != nullptr) g_cache.emplace(key, tex);
    return tex;
}

void clear_cache() {
    for (auto& entry : g_cache) SDL_DestroyTexture(entry.second);
    g_cache.clear();
}

std::size_t cache_size() {
    return g_cache.size();
}

void copy_part(SDL_Texture* tex, float sx, float sy, float sw, float sh, float ox, float oy) {
    if (tex == nullptr || g_ren == nullptr) return;
    const double k = g_k;
    const SDL_Rect src{round_px(sx * k), round_px(sy * k), round_px(sw * k), round_px(sh * k)};
    if (src.w <= 0 || src.h <= 0) return;
    const SDL_Rect dst{round_px((static_cast<double>(sx) + ox) * k),
                       round_px((static_cast<double>(sy) + oy) * k), src.w, src.h};
    SDL_RenderCopy(g_ren, tex, &src, &dst);
}

}  // namespace platform
