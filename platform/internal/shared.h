// State and calls the window module's files share: the window, the renderer, the two layers, the
// scale, the texture cache, the oscilloscope and the window modes. Only for the files of
// platform/.
#pragma once

#include <SDL.h>
#include <cairo.h>

#include <cstdint>

#include "gfx/gfx.h"

struct Settings;

namespace platform {

// A cached full-window cairo image with its texture. For the base layer the flag means the
// image is current; for the overlay that it has content.
struct Layer {
    cairo_surface_t* surface = nullptr;
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    bool flag = false;
    // Rows that hold anything (the overlay): only they are blended over the frame; -1 rows
    // stands for the whole layer.
    int top = 0, rows = -1;
};

extern Settings* g_settings;
extern SDL_Window* g_win;
extern SDL_Renderer* g_ren;
extern Layer g_base, g_over;
extern float g_view[3];  // view scale, logical width, logical height
extern double g_scale;   // renderer output pixels per window pixel
extern double g_k;       // device pixels per logical unit

// Window (window.cpp).
// Recomputes g_view, g_scale and g_k from the window and renderer sizes; empties the texture
// cache when g_k changed.
void update_scale();
// Re-renders the base and the overlay layer for a logical size and uploads them.
void render_layers(int w, int h);
// Re-renders only the part (device pixels) of both layers, for a logical size; false when that
// cannot be done (no layers of the output's size yet) and a whole re-render is needed.
bool render_layers_part(int w, int h, const SDL_Rect& part);
// Counts the whole layer re-renders: a frame drawn in parts needs the layers it was drawn over.
unsigned layers_serial();
// Forces a re-render of the base layer on the next frame.
void invalidate_base();
bool compact_now();

// Renderer, layers and cache (renderer.cpp).
SDL_Renderer* create_renderer();
void layer_size(Layer& layer, int w, int h, bool opaque);
void destroy_layer(Layer& layer);
void clear_cache();
std::size_t cache_size();
SDL_BlendMode premul_mode();
// Uploads a cairo surface, or only its part (device pixels), into a texture of its size. Without
// the premultiplied blend mode the colours of a non-opaque image are first made straight (in the
// surface itself).
void upload(SDL_Texture* tex, cairo_surface_t* surface, bool opaque,
            const SDL_Rect* part = nullptr);
// The cached image under the key built from name, variant, logical size, theme, g_k and extra;
// on a miss paint draws it (logical w, h) into the current drawing context. Null when no
// texture could be made.
using Painter = void (*)(void* ctx, float w, float h);
SDL_Texture* cached_image(const char* name, int variant, float w, float h, int extra, Painter paint,
                          void* ctx);
// The cache key's text.
void cache_key(char* out, std::size_t size, const char* name, int variant, float w, float h,
               int extra);
void copy_part(SDL_Texture* tex, float sx, float sy, float sw, float sh, float ox, float oy);
// Rounds to the nearest integer, halves away from zero.
int round_px(double v);
// Draws and presents the whole frame.
void compose();
// Draws and presents only the live parts that changed since the last frame and the count parts
// (device pixels) of the layers drawn again (on a renderer that draws into the window's image;
// elsewhere the whole frame when anything changed). False when nothing changed and nothing was
// presented.
bool compose_changes(const SDL_Rect* parts = nullptr, int count = 0);
// Device pixels covering a logical rectangle, with a pixel to spare on each side.
SDL_Rect device_cover(const gfx::Rect& r);

// Oscilloscope (scope.cpp).
// Draws inside the renderer's clip, if one is set.
void draw_scope(const gfx::Rect& r);
// What draw_scope would show in r now: equal values draw equal pixels.
std::uint64_t scope_look(const gfx::Rect& r);
// A connected line through n points in device pixels, in the current draw colour.
void polyline(const SDL_FPoint* p, int n);
void polyline_batched(const SDL_FPoint* p, int n);

// Window modes and placement (modes.cpp).
void apply_mode(bool compact, bool on_top);
void place(int x, int y, int w, int h);
void restore_state();
// Main loop step: follows ui::reference_size and performs a due aspect snap.
void aspect_tick();
// A window size change event.
void aspect_size_changed();
SDL_HitTestResult on_hit_test(SDL_Window* win, const SDL_Point* pt, void* data);
// Zone of the compact window's edges for a point in window pixels: -1 none, else the index of
// the resize cursor (0 NW-SE, 1 NE-SW, 2 W-E, 3 N-S).
int edge_cursor(int x, int y, int w, int h);
void reset_modes();

// X11 through libX11 loaded at run time (x11.cpp); every call does nothing off X11.
void x11_install_guard();
void x11_aspect_hint(int w, int h);
bool x11_true_pos(int* x, int* y);
// Whether the X server offers direct rendering (DRI3 or DRI2): 1 yes, 0 no (GL can only draw on
// the CPU then), -1 unknown (not X11, or no libX11).
int x11_direct_rendering();

}  // namespace platform

namespace compat {

// SDL's 32-bit millisecond counter.
std::uint32_t ticks();
void always_on_top(SDL_Window* win, bool on);
// The SDL library handle shared by the run-time lookups; null when it cannot be opened.
void* sdl_library();

}  // namespace compat
