// SDL's software renderer, installed as platform::g_ren, with pixel read-back: over a plain
// surface (no video driver needed), or for a hidden window of SDL's dummy video driver. Only the
// latter draws lines the way the real renderers do: one made with SDL_CreateSoftwareRenderer
// always uses its own surface line routine, whatever the line method says.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/internal/shared.h"

struct SoftRenderer {
    enum class Kind { Surface, Window };

    SDL_Surface* surface = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* ren = nullptr;
    int w, h;

    SoftRenderer(int width, int height, double k = 1, Kind kind = Kind::Surface)
        : w(width), h(height) {
        if (kind == Kind::Surface) {
            surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
            ren = SDL_CreateSoftwareRenderer(surface);
        } else {
            window = SDL_CreateWindow("test", 0, 0, w, h, SDL_WINDOW_HIDDEN);
            if (window != nullptr) ren = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        }
        platform::g_ren = ren;
        platform::g_k = k;
        if (ren != nullptr) clear();
    }
    ~SoftRenderer() {
        platform::clear_cache();
        platform::g_ren = nullptr;
        if (ren != nullptr) SDL_DestroyRenderer(ren);
        if (surface != nullptr) SDL_FreeSurface(surface);
        if (window != nullptr) SDL_DestroyWindow(window);
    }
    SoftRenderer(const SoftRenderer&) = delete;
    SoftRenderer& operator=(const SoftRenderer&) = delete;

    // For Kind::Window, once per test program.
    static bool start_dummy_video() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }

    void clear() {
        SDL_RenderSetClipRect(ren, nullptr);
        SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
        SDL_RenderClear(ren);
    }
    // 0xAARRGGBB, row by row.
    std::vector<std::uint32_t> pixels() {
        std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
        SDL_RenderReadPixels(ren, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), w * 4);
        return out;
    }
    static std::uint32_t at(const std::vector<std::uint32_t>& px, int width, int x, int y) {
        return px[static_cast<std::size_t>(y) * width + x];
    }
    std::uint32_t at(const std::vector<std::uint32_t>& px, int x, int y) const {
        return at(px, w, x, y);
    }
};
