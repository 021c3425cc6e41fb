// One frame's parts on a real window: compose (base copy, live meters, oscilloscope, title,
// overlay, present), a frame of only the live parts that changed, and a re-render of the two
// cairo layers, at the reference size and at twice it. Needs an X server (DISPLAY); vsync is
// switched off so that presenting does not wait.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "fx/params.h"
#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "platform/internal/shared.h"
#include "settings/settings.h"
#include "tests/ui/live_state.h"
#include "ui/ui.h"

namespace {

Settings g_s;

// A window of w x h with the interface in it, showing a playing 1 kHz tone.
bool open_window(int w, int h) {
    static bool sdl = [] {
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        i18n::set_language("en");
        return SDL_Init(SDL_INIT_VIDEO) == 0 && gfx::init();
    }();
    if (!sdl) return false;
    if (platform::g_win != nullptr) {
        platform::clear_cache();
        platform::destroy_layer(platform::g_base);
        platform::destroy_layer(platform::g_over);
        SDL_DestroyRenderer(platform::g_ren);
        SDL_DestroyWindow(platform::g_win);
    }
    platform::g_settings = &g_s;
    platform::g_win = SDL_CreateWindow("Orvalune bench", 0, 0, w, h, SDL_WINDOW_SHOWN);
    if (platform::g_win == nullptr) return false;
    platform::g_ren = platform::create_renderer();
    if (platform::g_ren == nullptr) return false;
    ui::init(&g_s, false);
    platform::update_scale();
    std::vector<float> left(live_state::kScopeFrames), right(live_state::kScopeFrames);
    for (int i = 0; i < live_state::kScopeFrames; ++i) {
        const float v = 0.5f * std::sin(2.0f * 3.14159265f * 1000.0f * i / 48000.0f);
        left[i] = v;
        right[i] = -v;
    }
    live_state::set_scope(left, right, true);
    live_state::set_meters(-12, -6, -12, -6);
    for (int m = 0; m < fx::kModuleCount; ++m) live_state::set_strip_meter(m, -18, -18);
    platform::render_layers(static_cast<int>(std::ceil(platform::g_view[1])),
                            static_cast<int>(std::ceil(platform::g_view[2])));
    return true;
}

void BM_Compose(benchmark::State& state) {
    if (!open_window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    for (auto _ : state) platform::compose();
}
BENCHMARK(BM_Compose)
    ->Args({1180, 780})
    ->Args({2360, 1560})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// A frame of a playing tone after the first: only the live parts that changed (the scope moved
// on by a few samples, the meters by a segment) are drawn and presented.
void BM_LiveFrame(benchmark::State& state) {
    if (!open_window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    platform::compose();
    int step = 0;
    for (auto _ : state) {
        ++step;
        live_state::set_scope_start(6992 - 7 * (step % 40));
        const float db = -12.0f - static_cast<float>(step % 3);
        live_state::set_meters(db, -6, db, -6);
        for (int m = 0; m < fx::kModuleCount; ++m) live_state::set_strip_meter(m, db - 6, -18);
        platform::compose_changes();
    }
    live_state::set_scope_start(6992);
}
BENCHMARK(BM_LiveFrame)
    ->Args({1180, 780})
    ->Args({2360, 1560})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// One step of a knob drag: the value moves, both layers are drawn again where the knob, its texts
// and its bubble are, and that part is presented.
void BM_KnobDragFrame(benchmark::State& state) {
    if (!open_window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    const int lw = static_cast<int>(std::ceil(platform::g_view[1]));
    const int lh = static_cast<int>(std::ceil(platform::g_view[2]));
    // The reverb's room-size knob at the reference size, pressed and moved as the hand would.
    float x = 0, y = 0;
    live_state::knob_centre(7, 0, &x, &y);
    ui::on_mouse_down(x, y);
    // Past the first step, which turns the preset modified and redraws everything.
    ui::on_mouse_move(x, y - 1);
    ui::take_dirty();
    platform::render_layers(lw, lh);
    platform::compose();
    int step = 0;
    for (auto _ : state) {
        ++step;
        ui::on_mouse_move(x, y - 2 - static_cast<float>(step % 20));
        gfx::Rect d[4];
        const int n = ui::take_dirty() ? -1 : ui::take_damage(d, 4);
        SDL_Rect parts[4];
        bool whole = n <= 0;
        for (int i = 0; i < n && !whole; ++i) {
            parts[i] = platform::device_cover(d[i]);
            whole = !platform::render_layers_part(lw, lh, parts[i]);
        }
        if (whole) {
            platform::render_layers(lw, lh);
            platform::compose();
            continue;
        }
        platform::compose_changes(parts, n);
    }
    ui::on_mouse_up();
}
BENCHMARK(BM_KnobDragFrame)
    ->Args({1180, 780})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_BaseRerender(benchmark::State& state) {
    if (!open_window(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)))) {
        state.SkipWithError("no window (is DISPLAY set?)");
        return;
    }
    const int lw = static_cast<int>(std::ceil(platform::g_view[1]));
    const int lh = static_cast<int>(std::ceil(platform::g_view[2]));
    for (auto _ : state) platform::render_layers(lw, lh);
}
BENCHMARK(BM_BaseRerender)
    ->Args({1180, 780})
    ->Args({2360, 1560})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
