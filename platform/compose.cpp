// One frame: the base layer, the live meters cut from cached segment images, the scope, the
// glass, the animated title and the overlay; whole, or only the live parts that changed.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/internal/shared.h"
#include "platform/platform.h"
#include "ui/ui.h"

namespace platform {

namespace {

// Built on strip_meter()'s stack and handed through cached_image() as a bare pointer, so it is
// good only during that call.
struct StripCtx {
    int variant;
    int module;
};

struct GlyphCtx {
    const char* text;
    float size;
};

// Here ctx is a plain int: 0 for the unlit image, 1 for the lit one.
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
    // Callers pass n - 1, which is 0 when a single segment is lit.
    if (count < 1) return;
    // With height 100, pitch 5, first 3 and count 2, y is 100 - 25 = 75 and the piece is 10 high:
    // segments 4 and 3.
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
        // Segments 0 to n - 1 are already lit, so with n = 5 a peak at 4 needs nothing and one at
        // 5 is drawn. A peak of -1 never passes.
        if (p[c] >= std::max(n[c], 0)) copy_segments(lit, m, x, g.col_w, g.pitch, p[c], 1);
    }
}

void strip_meter(const ui::StripMeter& s) {
    const gfx::Rect& m = s.rect;
    const ui::SegmentGeom g = ui::strip_meter_geom(m.w, m.h);
    SDL_Texture* img[3];
    // Variant 0 is the background, 1 the lit run below its top segment, 2 the top segment and the
    // peak. The module is part of the request, so modules can look different.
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

// The live parts of a frame. Each draws only inside its own rectangle.
enum : int { kMeterPart, kScopePart, kFirstStripPart, kTitlePart = kFirstStripPart + 8, kParts };

// compose_changes() compares these between frames; a part that is off keeps an empty px and a zero
// look.
struct PartLook {
    bool on = false;
    SDL_Rect px{};           // device pixels it may touch
    std::uint64_t look = 0;  // what it shows: equal looks draw equal pixels
};
using Looks = std::array<PartLook, kParts>;

// Gathered once and used for each region of a redraw, so pieces drawn one by one agree on layout
// and title time. The title pointer leads into the interface's own view, which must stay put until
// drawing ends.
struct Frame {
    ui::BarView bar;
    const ui::TitleView* title = nullptr;
    double t = 0;  // the title's clock, seconds
    Looks looks;
};

// Parts of the layers drawn again that one frame takes; more make it whole.
constexpr int kMaxLayerParts = 8;

// What the screen shows, for presenting only what changed.
struct Shown {
    bool valid = false;
    Looks looks;
    double k = 0;
    int w = 0, h = 0;
    unsigned layers = 0;
};
Shown g_shown;
// The renderer last asked whether it draws into the window's image, and its answer.
SDL_Renderer* g_in_place_for = nullptr;
bool g_in_place = false;

// FNV-1a over the raw bytes of each value. Arrays are taken by reference, so add(n) covers both
// channels; a type with padding bytes could give equal values different hashes.
struct Hash {
    std::uint64_t h = 1469598103934665603ULL;
    template <class T>
    Hash& add(const T& v) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v);
        for (std::size_t i = 0; i < sizeof v; ++i) h = (h ^ b[i]) * 1099511628211ULL;
        return *this;
    }
};

// Device pixels covering a logical rectangle, a pixel more on each side for rounding.
SDL_Rect cover(float x, float y, float w, float h) {
    // At k = 1.5, x = 10 and w = 20 span 15 to 45, which becomes 14 to 46: a width of 32.
    const double k = g_k;
    const int x0 = static_cast<int>(std::floor(x * k)) - 1;
    const int y0 = static_cast<int>(std::floor(y * k)) - 1;
    const int x1 = static_cast<int>(std::ceil((static_cast<double>(x) + w) * k)) + 1;
    const int y1 = static_cast<int>(std::ceil((static_cast<double>(y) + h) * k)) + 1;
    return {x0, y0, x1 - x0, y1 - y0};
}

SDL_Rect cover(const gfx::Rect& r) {
    return cover(r.x, r.y, r.w, r.h);
}

float glyph_width(const ui::TitleView& tv, int i) {
    // Shared by frame_now() and title(), so the area marked for redrawing matches the glyph
    // images.
    return (i < static_cast<int>(tv.advances.size()) ? tv.advances[i] : 1.0f) + 8;
}

float glyph_offset(const ui::TitleView& tv, int i) {
    return i < static_cast<int>(tv.offsets.size()) ? tv.offsets[i] : 0.0f;
}

Frame frame_now() {
    Frame f;
    f.bar = ui::bar_view();
    f.title = &ui::title_view();
    f.t = static_cast<double>(ticks_ms()) / 1000.0;
    const double k = g_k;

    PartLook& meter = f.looks[kMeterPart];
    meter.on = positive(f.bar.meter);
    if (meter.on) {
        const ui::SegmentGeom g = ui::meter_geom(f.bar.meter.w, f.bar.meter.h);
        int n[2] = {0, 0}, p[2] = {-1, -1};
        ui::meter_segments(g.count, n, p);
        meter.px = cover(f.bar.meter);
        // Only whole segments enter the hash: a level change that moves neither count nor peak
        // causes no redraw.
        meter.look = Hash{}.add(k).add(g.count).add(n).add(p).h;
    }

    PartLook& scope = f.looks[kScopePart];
    scope.on = positive(f.bar.scope);
    if (scope.on) {
        scope.px = cover(f.bar.scope);
        const bool glass = f.bar.glass_on && positive(f.bar.glass);
        // The glass lies over the scope and has no part of its own, so its presence belongs to the
        // scope's look.
        scope.look = Hash{}.add(k).add(scope_look(f.bar.scope)).add(glass).h;
    }

    for (const ui::StripMeter& s : f.bar.strips) {
        // Only modules 0 to 7 have a part; draw() shows others in whole frames alone.
        if (s.module < 0 || s.module >= kTitlePart - kFirstStripPart || !positive(s.rect)) continue;
        PartLook& strip = f.looks[kFirstStripPart + s.module];
        const ui::SegmentGeom g = ui::strip_meter_geom(s.rect.w, s.rect.h);
        int n = 0, p = -1;
        ui::strip_segments(s.module, g.count, &n, &p);
        strip.on = true;
        strip.px = cover(s.rect);
        strip.look = Hash{}.add(k).add(g.count).add(n).add(p).h;
    }

    const ui::TitleView& tv = *f.title;
    PartLook& title = f.looks[kTitlePart];
    title.on = tv.visible;
    if (title.on) {
        Hash h;
        h.add(k);
        const int count = static_cast<int>(tv.chars.size());
        float right = tv.x;
        for (int i = 0; i < count; ++i) {
            if (tv.chars[i] == " ") continue;
            right = std::max(right, tv.x + glyph_offset(tv, i) + glyph_width(tv, i));
            // title() tints by the red, green and blue bytes alone, so the top byte is left out.
            h.add(ui::title_color(i, count, f.t) & 0xffffffu);
        }
        title.px = cover(tv.x, tv.y, right - tv.x, tv.h);
        title.look = h.h;
    }
    return f;
}

void title(const ui::TitleView& tv, double t) {
    const int count = static_cast<int>(tv.chars.size());
    for (int i = 0; i < count; ++i) {
        const std::string& ch = tv.chars[i];
        if (ch == " ") continue;
        const float w = glyph_width(tv, i);
        GlyphCtx ctx{ch.c_str(), tv.font_size};
        const std::string name = "glyph-" + ch;
        SDL_Texture* tex = cached_image(name.c_str(), 0, w, tv.h, 0, glyph_painter, &ctx);
        if (tex == nullptr) continue;
        const std::uint32_t c = ui::title_color(i, count, t);
        // The tint stays on the texture, so it is set before each copy; a character that occurs
        // twice may need two colours.
        SDL_SetTextureColorMod(tex, (c >> 16) & 0xff, (c >> 8) & 0xff, c & 0xff);
        copy_part(tex, 0, 0, w, tv.h, tv.x + glyph_offset(tv, i), tv.y);
    }
}

// Draws the frame, whole (region null) or only inside region.
void draw(const Frame& f, const SDL_Rect* region) {
    auto hits = [&](int part) {
        return region == nullptr || SDL_HasIntersection(&f.looks[part].px, region) == SDL_TRUE;
    };
    if (region != nullptr) SDL_RenderSetClipRect(g_ren, region);
    // The opaque base covers the target, so clearing first would only fill it twice.
    if (g_base.texture != nullptr) {
        SDL_RenderCopy(g_ren, g_base.texture, region, region);
    } else if (region != nullptr) {
        // Clearing would ignore the clip.
        SDL_SetRenderDrawBlendMode(g_ren, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
        SDL_RenderFillRect(g_ren, region);
    } else {
        SDL_SetRenderDrawColor(g_ren, 0, 0, 0, 255);
        SDL_RenderClear(g_ren);
    }

    const ui::BarView& bar = f.bar;
    if (f.looks[kMeterPart].on && hits(kMeterPart)) stereo_meter(bar.meter);
    if (f.looks[kScopePart].on && hits(kScopePart)) draw_scope(bar.scope);
    for (const ui::StripMeter& s : bar.strips) {
        const bool known = s.module >= 0 && s.module < kTitlePart - kFirstStripPart;
        // A strip without a part has no px to test, so it waits for a whole frame.
        if (positive(s.rect) && (known ? hits(kFirstStripPart + s.module) : region == nullptr))
            strip_meter(s);
    }
    // Goes with the scope: redrawing beneath it would otherwise leave the glass missing there.
    if (bar.glass_on && positive(bar.glass) && hits(kScopePart)) {
        SDL_Texture* glass =
            cached_image("glass", 0, bar.glass.w, bar.glass.h, 0, glass_painter, nullptr);
        copy_part(glass, 0, 0, bar.glass.w, bar.glass.h, bar.glass.x, bar.glass.y);
    }
    if (f.title->visible && hits(kTitlePart)) title(*f.title, f.t);
    // Blending costs per pixel on a software rasterizer: only the overlay's rows with content.
    if (g_over.flag && g_over.texture != nullptr && g_over.rows != 0) {
        // Rows below zero mean the full height. The band is then cut down to the region, if there
        // is one.
        SDL_Rect band{0, g_over.top, g_over.w, g_over.rows < 0 ? g_over.h : g_over.rows};
        if (region == nullptr || SDL_IntersectRect(&band, region, &band))
            SDL_RenderCopy(g_ren, g_over.texture, &band, &band);
    }
    if (region != nullptr) SDL_RenderSetClipRect(g_ren, nullptr);
}

// The software renderer draws straight into the window's image, which keeps what is not drawn
// again; a GL frame has to be drawn whole.
bool draws_in_place() {
    // Asked once per renderer pointer; if the query fails the answer is no, and frames are drawn
    // whole.
    if (g_ren != g_in_place_for) {
        g_in_place_for = g_ren;
        SDL_RendererInfo info{};
        g_in_place = SDL_GetRendererInfo(g_ren, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    }
    return g_in_place;
}

// Called once the frame has been handed to the screen, since the next comparison takes this as
// what is visible.
void remember(const Frame& f) {
    g_shown.valid = true;
    g_shown.looks = f.looks;
    g_shown.k = g_k;
    SDL_GetRendererOutputSize(g_ren, &g_shown.w, &g_shown.h);
    g_shown.layers = layers_serial();
}

// A mismatch of scale, output size or layer serial makes all remembered pixels stale, and the next
// frame whole.
bool same_screen() {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_ren, &w, &h);
    return g_shown.valid && g_shown.k == g_k && g_shown.w == w && g_shown.h == h &&
           g_shown.layers == layers_serial();
}

}  // namespace

void compose() {
    if (g_ren == nullptr) return;
    const Frame f = frame_now();
    draw(f, nullptr);
    SDL_RenderPresent(g_ren);
    remember(f);
}

// Gives the same rounding and margin as the live parts get, in the units that compose_changes()
// takes.
SDL_Rect device_cover(const gfx::Rect& r) {
    return cover(r);
}

// Returns whether a frame was drawn. The given parts are device rectangles to redraw whatever the
// looks say; more than 8 of them, or a changed screen, end in compose().
bool compose_changes(const SDL_Rect* parts, int count) {
    if (g_ren == nullptr) return false;
    if (!same_screen() || count > kMaxLayerParts) {
        compose();
        return true;
    }
    const Frame f = frame_now();
    // Holds 30: up to 8 given parts, and for each of the 11 live ones an old and a new place.
    SDL_Rect rects[2 * kParts + kMaxLayerParts];
    int n = 0;
    for (int i = 0; i < count; ++i) rects[n++] = parts[i];
    for (int i = 0; i < kParts; ++i) {
        const PartLook& was = g_shown.looks[i];
        const PartLook& now = f.looks[i];
        const bool moved = !SDL_RectEquals(&was.px, &now.px);
        if (was.on == now.on && (!now.on || (was.look == now.look && !moved))) continue;
        // The old place is repainted to erase what was there. A moved part adds two rectangles,
        // one that only changes its look adds one, and one switched off adds its old place.
        if (was.on) rects[n++] = was.px;
        if (now.on && (!was.on || moved)) rects[n++] = now.px;
    }
    if (n == 0) return false;
    if (!draws_in_place()) {
        draw(f, nullptr);
        SDL_RenderPresent(g_ren);
        remember(f);
        return true;
    }
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_ren, &w, &h);
    const SDL_Rect screen{0, 0, w, h};
    int kept = 0;
    // Packs in place: kept never exceeds i, so no unread rectangle is overwritten. Those off the
    // screen drop out.
    for (int i = 0; i < n; ++i)
        if (SDL_IntersectRect(&rects[i], &screen, &rects[kept])) ++kept;
    // Each region is rebuilt from the base up, so where two overlap the second pass starts afresh
    // and blends nothing twice.
    for (int i = 0; i < kept; ++i) draw(f, &rects[i]);
    // Queued drawing must have reached the surface before the window is updated from it.
    SDL_RenderFlush(g_ren);
    if (g_win != nullptr && kept > 0) SDL_UpdateWindowSurfaceRects(g_win, rects, kept);
    remember(f);
    return true;
}

}  // namespace platform
