// Text measuring for layout, and one full picture of the main view's size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "gfx/gfx.h"
#include "i18n/i18n.h"

namespace {

constexpr char kLabel[] = "Output device volume";  // 20 characters

// The static is initialised on the first call only, so every benchmark can call this at its start
// without paying for the setup again.
void setup() {
    static const bool ready = [] {
        i18n::set_language("en");
        return gfx::init();
    }();
    if (!ready) std::abort();
}

void BM_TextWidthCached(benchmark::State& state) {
    setup();
    gfx::set_context(nullptr);
    // Measures the label once before timing starts, so the loop sees only repeated calls with the
    // same arguments.
    gfx::text_width(kLabel, 14, false);
    for (auto _ : state) benchmark::DoNotOptimize(gfx::text_width(kLabel, 14, false));
}
BENCHMARK(BM_TextWidthCached);

// A different label each time, so every call shapes anew (the cache is cleared on its own).
void BM_TextWidthUncached(benchmark::State& state) {
    setup();
    gfx::set_context(nullptr);
    std::string label = kLabel;
    unsigned n = 0;
    for (auto _ : state) {
        // Overwrites "volume", which starts at offset 14, with six digits: "Output device 000042".
        // The length stays at 20 characters, and snprintf's terminator falls on the string's own.
        // The modulo keeps the number to six digits, so labels repeat after a million calls.
        std::snprintf(label.data() + 14, 7, "%06u", n++ % 1000000);
        benchmark::DoNotOptimize(gfx::text_width(label.c_str(), 14, false));
    }
}
BENCHMARK(BM_TextWidthUncached);

// 300 labels and 500 shapes on a 1180 x 780 image, as a full re-render of the base layer.
void BM_DrawPicture(benchmark::State& state) {
    setup();
    // Surface and context are created once, outside the timed loop, and drawn over in each
    // iteration.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1180, 780);
    cairo_t* cr = cairo_create(s);
    const char* words[] = {"Pitch", "Filter", "Drive", "Chorus",    "Flanger",  "Phaser",
                           "Echo",  "Reverb", "Mix",   "Room size", "Feedback", "Output level"};
    for (auto _ : state) {
        gfx::set_context(cr);
        gfx::fill_rect_vgrad({0, 0, 1180, 780}, 0xff0e1117, 0xff06080c);
        for (int i = 0; i < 500; ++i) {
            // Fixed steps modulo the area scatter the shapes the same way in every iteration, so
            // the runs stay comparable: shape 31 lands at x = 1147 % 1140 = 7, y = 1643 % 750 =
            // 143.
            const float x = static_cast<float>((i * 37) % 1140);
            const float y = static_cast<float>((i * 53) % 750);
            // Each of the five kinds is drawn 100 times.
            switch (i % 5) {
                case 0:
                    gfx::fill_round_rect({x, y, 40, 24}, 6, 0xff1d2430);
                    break;
                case 1:
                    gfx::stroke_round_rect({x, y, 40, 24}, 6, 0xff232b38, 1);
                    break;
                case 2:
                    gfx::stroke_arc(x + 20, y + 20, 16, -135, 135, 0xffa27bff, 3);
                    break;
                case 3:
                    gfx::fill_circle(x + 10, y + 10, 8, 0xffe9eef3);
                    break;
                default:
                    gfx::line(x, y, x + 30, y + 12, 0x33ffffff, 1);
                    break;
            }
        }
        for (int i = 0; i < 300; ++i) {
            const float x = static_cast<float>((i * 71) % 1100);
            const float y = static_cast<float>((i * 29) % 760);
            // The word repeats every 12 labels and size, alignment and the last flag every 3 or 4,
            // so a word always comes in the same style. That makes 12 different labels, each drawn
            // 25 times.
            gfx::text({x, y, 80, 18}, words[i % 12], 12 + (i % 3) * 2, 0xffd6dee8,
                      static_cast<gfx::Align>(i % 3), i % 4 == 0);
        }
        cairo_surface_flush(s);
        // Takes the context back from gfx before cr is destroyed below, so that no later call
        // draws through a dead pointer.
        gfx::set_context(nullptr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_DrawPicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
