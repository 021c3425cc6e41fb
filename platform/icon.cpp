/*
 * Draws the logo into a cairo image and hands its pixels to SDL as the window icon. The SDL
 * surface borrows cairo's memory, so the cairo surface is destroyed last.
 */
#include "platform/internal/icon.h"

#include <SDL.h>
#include <cairo.h>

#include "gfx/gfx.h"
#include "platform/internal/shared.h"
#include "ui/ui.h"

namespace platform {

void unpremultiply(std::uint32_t* px, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = px[i];
        const std::uint32_t a = v >> 24;
        // Alpha 0 would divide by zero; at 255 both forms are equal.
        if (a == 0 || a == 255) continue;
        // Half of a is added to round to nearest: c = 64 at a = 128 gives 128. With c no larger
        // than a the result stays within 255.
        auto channel = [a](std::uint32_t c) { return (c * 255 + a / 2) / a; };
        px[i] = (a << 24) | (channel((v >> 16) & 0xFF) << 16) | (channel((v >> 8) & 0xFF) << 8) |
                channel(v & 0xFF);
    }
}

void set_window_icon() {
    constexpr int kSize = 64;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    cairo_t* cr = cairo_create(surface);
    gfx::set_context(cr);
    ui::paint_logo(kSize);
    gfx::set_context(nullptr);
    cairo_destroy(cr);
    // Cairo must finish its drawing before the pixels are accessed directly.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Row by row, since the stride may exceed the row's pixels.
    for (int y = 0; y < kSize; ++y)
        unpremultiply(reinterpret_cast<std::uint32_t*>(data + y * stride), kSize);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(data, kSize, kSize, 32, stride,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (icon) {
        SDL_SetWindowIcon(g_win, icon);
        SDL_FreeSurface(icon);
    }
    cairo_surface_destroy(surface);
}

}  // namespace platform
