// The renderer, the premultiplied blend mode and the two full-window layers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/internal/shared.h"
#include "support/logger.h"

namespace platform {

namespace {

// cairo's ARGB32 is premultiplied; SDL's standard blending would multiply by alpha twice.
SDL_BlendMode g_premul = SDL_BLENDMODE_BLEND;

std::string driver_list() {
    std::string list;
    const int n = SDL_GetNumRenderDrivers();
    for (int i = 0; i < n; ++i) {
        SDL_RendererInfo info;
        if (SDL_GetRenderDriverInfo(i, &info) != 0 || info.name == nullptr) continue;
        if (!list.empty()) list += ", ";
        list += info.name;
    }
    return list;
}

void log_renderer(SDL_Renderer* ren) {
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(ren, &info) == 0;
    const char* video = SDL_GetCurrentVideoDriver();
    const char* name = known && info.name != nullptr ? info.name : "?";
    std::string line =
        std::string("Video: ") + (video != nullptr ? video : "?") + ", Renderer " + name;
    line += (info.flags & SDL_RENDERER_ACCELERATED) != 0 ? " (beschleunigt)" : " (Software!)";
    line += (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 ? ", vsync" : ", ohne vsync";
    logger::info(line);
}

// A GL renderer whose rasterizer is the CPU (Mesa's llvmpipe, softpipe, swrast, as on a virtual X
// server): SDL's own software renderer does the same frame with far less work, and can present
// the changed parts alone.
bool cpu_rasterized(SDL_Renderer* ren, std::string* what) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(ren, &info) != 0 || info.name == nullptr) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    if (SDL_GL_GetCurrentContext() == nullptr) return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get != nullptr ? get(kGlRenderer) : nullptr;
    if (name == nullptr) return false;
    *what = reinterpret_cast<const char*>(name);
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast",
                                            "Software Rasterizer"};
    for (const char* s : kSoftware)
        if (what->find(s) != std::string::npos) return true;
    return false;
}

SDL_Renderer* software_renderer() {
    SDL_Renderer* ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    // The loop paces its frames itself; a simulated vsync would only add a wait.
    if (ren != nullptr) SDL_RenderSetVSync(ren, 0);
    return ren;
}

// The custom mode only counts if the renderer accepts it on a real texture.
SDL_BlendMode choose_premul(SDL_Renderer* ren) {
    const SDL_BlendMode mode = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    SDL_Texture* probe =
        SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
    if (probe == nullptr) return SDL_BLENDMODE_BLEND;
    const bool accepted = SDL_SetTextureBlendMode(probe, mode) == 0;
    SDL_DestroyTexture(probe);
    return accepted ? mode : SDL_BLENDMODE_BLEND;
}

}  // namespace

SDL_Renderer* create_renderer() {
    logger::info("Renderer zur Wahl: " + driver_list());
    const char* forced = std::getenv("SDL_RENDER_DRIVER");
    if (forced != nullptr && forced[0] != 0)
        logger::info(std::string("Renderer vorgegeben: ") + forced);

    // The software renderer draws into the window's own image; SDL would otherwise put a GL
    // texture between them, and on a CPU rasterizer that costs more than the drawing.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const bool chosen = forced != nullptr && forced[0] != 0;
    SDL_Renderer* ren = nullptr;
    if (!chosen && x11_direct_rendering() == 0) {
        // Without direct rendering GL draws on the CPU, and only starting it costs 100 ms.
        logger::info("X-Server ohne direktes Rendern \xE2\x80\x94 nehme den Software-Renderer");
        ren = software_renderer();
    }
    if (ren == nullptr)
        ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    std::string rasterizer;
    if (ren != nullptr && !chosen && cpu_rasterized(ren, &rasterizer)) {
        logger::info("Renderer rechnet auf der CPU (" + rasterizer +
                     ") \xE2\x80\x94 nehme den Software-Renderer");
        SDL_DestroyRenderer(ren);
        ren = software_renderer();
    }
    if (ren == nullptr) ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    if (ren == nullptr) {
        logger::error(std::string("SDL_CreateRenderer: ") + SDL_GetError());
        return nullptr;
    }
    log_renderer(ren);
    g_premul = choose_premul(ren);
    return ren;
}

SDL_BlendMode premul_mode() {
    return g_premul;
}

void layer_size(Layer& layer, int w, int h, bool opaque) {
    const bool same = layer.surface != nullptr &&
                      cairo_image_surface_get_width(layer.surface) == w &&
                      cairo_image_surface_get_height(layer.surface) == h;
    if (!same) {
        destroy_layer(layer);
        layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_surface_set_device_scale(layer.surface, g_k, g_k);
        layer.w = w;
        layer.h = h;
    }
    // A texture refused once is asked for again, or the layer would stay blank until a resize.
    if (layer.texture == nullptr && g_ren != nullptr) {
        layer.texture =
            SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (layer.texture != nullptr)
            SDL_SetTextureBlendMode(layer.texture, opaque ? SDL_BLENDMODE_NONE : g_premul);
    }
}

void upload(SDL_Texture* tex, cairo_surface_t* surface, bool opaque, const SDL_Rect* part) {
    if (tex == nullptr || surface == nullptr) return;
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const SDL_Rect all{0, 0, cairo_image_surface_get_width(surface),
                       cairo_image_surface_get_height(surface)};
    SDL_Rect r = all;
    if (part != nullptr && !SDL_IntersectRect(part, &all, &r)) return;
    unsigned char* first = data + static_cast<std::ptrdiff_t>(r.y) * stride + 4 * r.x;
    if (!opaque && g_premul == SDL_BLENDMODE_BLEND) {
        // Plain alpha blending multiplies by alpha once more; give it straight colours.
        for (int y = 0; y < r.h; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(first + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < r.w; ++x) {
                const std::uint32_t p = row[x];
                const std::uint32_t a = p >> 24;
                if (a == 0 || a == 255) continue;
                auto un = [a](std::uint32_t c) { return (c * 255 + a / 2) / a; };
                row[x] = (a << 24) | (un((p >> 16) & 0xff) << 16) | (un((p >> 8) & 0xff) << 8) |
                         un(p & 0xff);
            }
        }
        cairo_surface_mark_dirty(surface);
    }
    SDL_UpdateTexture(tex, &r, first, stride);
}

void destroy_layer(Layer& layer) {
    if (layer.texture != nullptr) SDL_DestroyTexture(layer.texture);
    if (layer.surface != nullptr) cairo_surface_destroy(layer.surface);
    layer = Layer{};
}

int round_px(double v) {
    if (!(v == v)) return 0;
    // Far beyond any screen; keeps the conversion defined.
    constexpr double kLimit = 1e9;
    if (v > kLimit) v = kLimit;
    if (v < -kLimit) v = -kLimit;
    return static_cast<int>(std::round(v));
}

}  // namespace platform
