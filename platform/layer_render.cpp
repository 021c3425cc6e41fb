#include <cairo.h>

#include <algorithm>
#include <cstdint>

#include "gfx/gfx.h"
#include "platform/internal/shared.h"
#include "ui/ui.h"

namespace platform {
namespace {

// Renders one layer at the renderer's output size, or only its part (device pixels); true when
// drawing put anything on it.
template <typename Draw>
bool render_layer(Layer& layer, bool opaque, int out_w, int out_h, Draw draw,
                  const SDL_Rect* part = nullptr) {
    layer_size(layer, out_w, out_h, opaque);
    if (!layer.surface) return false;
    cairo_surface_set_device_scale(layer.surface, g_k, g_k);
    cairo_t* cr = cairo_create(layer.surface);
    if (part != nullptr) {
        // Whole device pixels, given in logical units.
        cairo_rectangle(cr, part->x / g_k, part->y / g_k, part->w / g_k, part->h / g_k);
        cairo_clip(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    gfx::set_context(cr);
    const bool drew = draw();
    gfx::set_context(nullptr);
    cairo_destroy(cr);
    cairo_surface_flush(layer.surface);
    // A part cleared of its content is uploaded too, or the old content would stay.
    if (drew || part != nullptr) upload(layer.texture, layer.surface, opaque, part);
    return drew;
}

// The first and the number of rows with any pixel that is not fully transparent.
void content_rows(Layer& layer) {
    layer.top = 0;
    layer.rows = 0;
    if (layer.surface == nullptr) return;
    const unsigned char* data = cairo_image_surface_get_data(layer.surface);
    const int stride = cairo_image_surface_get_stride(layer.surface);
    const int w = cairo_image_surface_get_width(layer.surface);
    const int h = cairo_image_surface_get_height(layer.surface);
    int first = -1, last = -1;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            if (row[x] != 0) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    if (first < 0) return;
    layer.top = first;
    layer.rows = last - first + 1;
}

unsigned g_layers_serial = 0;

}  // namespace

unsigned layers_serial() {
    return g_layers_serial;
}

void render_layers(int w, int h) {
    ++g_layers_serial;
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(g_ren, &out_w, &out_h);
    if (out_w <= 0 || out_h <= 0) return;
    render_layer(g_base, true, out_w, out_h, [w, h] {
        ui::draw_base(w, h);
        return true;
    });
    g_base.flag = true;
    g_over.flag =
        render_layer(g_over, false, out_w, out_h, [w, h] { return ui::draw_overlay(w, h); });
    if (g_over.flag) content_rows(g_over);
}

bool render_layers_part(int w, int h, const SDL_Rect& part) {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(g_ren, &out_w, &out_h);
    // An overlay texture without content may hold an old picture outside the part.
    if (!g_base.flag || !g_over.flag || g_base.w != out_w || g_base.h != out_h ||
        g_over.w != out_w || g_over.h != out_h)
        return false;
    render_layer(
        g_base, true, out_w, out_h,
        [w, h] {
            ui::draw_base(w, h);
            return true;
        },
        &part);
    render_layer(
        g_over, false, out_w, out_h, [w, h] { return ui::draw_overlay(w, h); }, &part);
    // The rows with content: the part joins those known (an emptied part keeps them, harmlessly).
    const bool had = g_over.rows != 0;
    const int top = g_over.rows < 0 ? 0 : g_over.top;
    const int bottom = g_over.rows < 0 ? g_over.h : g_over.top + g_over.rows;
    const int new_top = had ? std::min(top, part.y) : part.y;
    const int new_bottom = had ? std::max(bottom, part.y + part.h) : part.y + part.h;
    g_over.top = std::max(0, new_top);
    g_over.rows = std::min(g_over.h, new_bottom) - g_over.top;
    return true;
}

}  // namespace platform
