// One frame: the base layer, the live meters cut from cached segment images, the scope, the
// glass, the animated title and the overlay.
#include <algorithm>
#include <string>

#include "platform/internal/shared.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace platform {

namespace {

struct StripCtx {
    int variant;
    int module;
};

struct GlyphCtx {
    const char* text;
    float size;
};

void meters_painter(void* ctx, float w, float h) {
    ui::paint_meters(*static_cast<const int*>(ctx), w, h);
}

void strip_painter(void* ctx, float w, float h) {
    const auto* c = static_cast<const StripCtx*>(ctx);
    ui::paint_strip_meter(c->variant, c->module, w, h);
}

void glass_painter(void*, float w, float h) {
    ui::paint_glass(w, h);
}

void glyph_painter(void* ctx, float w, float h) {
    const auto* c = static_cast<const GlyphCtx*>(ctx);
    ui::paint_glyph(c->text, c->size, w, h);
}

bool positive(const gfx::Rect& r) {
    return r.w > 0 && r.h > 0;
}

// Segments [first, first + count) of a column counted from the bottom (0-based), from one
// image; segment k's pitch cell spans y = h - pitch (k + 1) with the pitch as its height.
void copy_segments(SDL_Texture* tex, const gfx::Rect& at, float x, float col_w, float pitch,
                   int first, int count) {
    if (count < 1) return;
    const float y = at.h - pitch * static_cast<float>(first + count);
    copy_part(tex, x, y, col_w, pitch * static_cast<float>(count), at.x, at.y);
}

void stereo_meter(const gfx::Rect& m) {
    const ui::SegmentGeom g = ui::meter_geom(m.w, m.h);
    int unlit_v = 0, lit_v = 1;
    SDL_Texture* unlit = cached_image("meters", 0, m.w, m.h, 0, meters_painter, &unlit_v);
    SDL_Texture* lit = cached_image("meters", 1, m.w, m.h, 0, meters_painter, &lit_v);
    copy_part(unlit, 0, 0, m.w, m.h, m.x, m.y);
    int n[2] = {0, 0}, p[2] = {-1, -1};
    ui::meter_segments(g.count, n, p);
    for (int c = 0; c < 2; ++c) {
        const float x = static_cast<float>(c) * (g.col_w + g.gap);
        if (n[c] >= 1) {
            copy_segments(lit, m, x, g.col_w, g.pitch, 0, n[c] - 1);
            copy_segments(lit, m, x, g.col_w, g.pitch, n[c] - 1, 1);
        }
        if (p[c] >= std::max(n[c], 0)) copy_segments(lit, m, x, g.col_w, g.pitch, p[c], 1);
    }
}

void strip_meter(const ui::StripMeter& s) {
    const gfx::Rect& m = s.rect;
    const ui::SegmentGeom g = ui::strip_meter_geom(m.w, m.h);
    SDL_Texture* img[3];
    for (int v = 0; v < 3; ++v) {
        StripCtx ctx{v, s.module};
        img[v] = cached_image("strip", v, m.w, m.h, s.module, strip_painter, &ctx);
    }
    copy_part(img[0], 0, 0, m.w, m.h, m.x, m.y);
    int n = 0, p = -1;
    ui::strip_segments(s.module, g.count, &n, &p);
    if (n >= 1) {
        copy_segments(img[1], m, 0, g.col_w, g.pitch, 0, n - 1);
        copy_segments(img[2], m, 0, g.col_w, g.pitch, n - 1, 1);
    }
    if (p >= std::max(n, 0)) copy_segments(img[2], m, 0, g.col_w, g.pitch, p, 1);
}

void title() {
    const ui::TitleView tv = ui::title_view();
    if (!tv.visible) return;
    const double t = static_cast<double>(ticks_ms()) / 1000.0;
    const int count = static_cast<int>(tv.chars.size());
    for (int i = 0; i < count; ++i) {
        const std::string& ch = tv.chars[i];
        if (ch == " ") continue;
        const float advance = i < static_cast<int>(tv.advances.size()) ? tv.advances[i] : 1.0f;
        const float offset = i < static_cast<int>(tv.offsets.size()) ? tv.offsets[i] : 0.0f;
        const float w = advance + 8;
        GlyphCtx ctx{ch.c_str(), tv.font_size};
        const std::string name = "glyph-" + ch;
        SDL_Texture* tex = cached_image(name.c_str(), 0, w, tv.h, 0, glyph_painter, &ctx);
        if (tex == nullptr) continue;
        const std::uint32_t c = ui::title_color(i, count, t);
        SDL_SetTextureColorMod(tex, (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
        copy_part(tex, 0, 0, w, tv.h, tv.x + offset, tv.y);
    }
}

}  // namespace

void compose() {
    if (g_ren == nullptr) return;
    // The opaque base covers the whole target, so clearing first would only fill it twice.
    if (g_base.texture != nullptr) {
        SDL_RenderCopy(g_ren, g_base.texture, nullptr, nullptr);
    } else {
        SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
        SDL_RenderClear(g_ren);
    }

    const ui::BarView bar = ui::bar_view();
    if (positive(bar.meter)) stereo_meter(bar.meter);
    if (positive(bar.scope)) draw_scope(bar.scope);
    for (const ui::StripMeter& s : bar.strips)
        if (positive(s.rect)) strip_meter(s);
    if (bar.glass_on && positive(bar.glass)) {
        SDL_Texture* glass =
            cached_image("glass", 0, bar.glass.w, bar.glass.h, 0, glass_painter, nullptr);
        copy_part(glass, 0, 0, bar.glass.w, bar.glass.h, bar.glass.x, bar.glass.y);
    }
    title();
    // Blending costs per pixel on a software rasterizer: only the overlay's rows with content.
    if (g_over.flag && g_over.texture != nullptr && g_over.rows != 0) {
        const SDL_Rect band{0, g_over.top, g_over.w, g_over.rows < 0 ? g_over.h : g_over.rows};
        SDL_RenderCopy(g_ren, g_over.texture, &band, &band);
    }
    SDL_RenderPresent(g_ren);
}

}  // namespace platform
