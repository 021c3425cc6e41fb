// The texture cache on SDL's software renderer: its keys, misses and hits, the self-emptying at
// its limit, and the 1:1 copies of image parts read back from the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/internal/shared.h"
#include "tests/platform/soft_renderer.h"
#include "theme/theme.h"

namespace {

// Handed as ctx through cached_image to half_red. The call count tells a rendered miss from a
// cache hit, and w and h keep the size given to the latest call.
struct PaintLog {
    int calls = 0;
    float w = 0, h = 0;
};

// Left half opaque red, right half untouched, in logical units.
void half_red(void* ctx, float w, float h) {
    auto* log = static_cast<PaintLog*>(ctx);
    ++log->calls;
    log->w = w;
    log->h = h;
    gfx::fill_rect({0, 0, w / 2, h}, 0xffff0000);
}

// One column per device pixel, each with its own blue value (column x has blue 10 x + 5).
void stripes(void*, float w, float h) {
    // Rectangles 1 / k logical units wide cover exactly one device pixel each. The blue byte holds
    // 10 x + 5 only up to column 25 (255); a wider image would carry into green.
    const double k = platform::g_k;
    const int columns = static_cast<int>(std::lround(w * k));
    for (int x = 0; x < columns; ++x)
        gfx::fill_rect({static_cast<float>(x / k), 0, static_cast<float>(1 / k), h},
                       0xff000000u | static_cast<std::uint32_t>(10 * x + 5));
}

class TextureCache : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gfx::init()); }
    void SetUp() override { theme::set_dark(true); }
    // Theme and scale are globals and both are part of the cache key. SoftRenderer's destructor
    // empties the cache and resets g_ren but leaves g_k, so it is put back here.
    void TearDown() override {
        theme::set_dark(true);
        platform::g_k = 1;
    }
};

std::string key(const char* name, int variant, float w, float h, int extra) {
    char out[128];
    platform::cache_key(out, sizeof out, name, variant, w, h, extra);
    return out;
}

TEST_F(TextureCache, KeyNamesImageSizeThemeScaleAndExtra) {
    struct Case {
        const char* name;
        int variant;
        float w, h;
        int extra;
        bool dark;
        double k;
        const char* want;
    };
    // Sizes are rounded to one decimal (88.26 becomes 88.3) and the scale to four (1.23456 becomes
    // 1.2346). Dark gives 1 in the field before the scale, light gives 0, and the UTF-8 bytes of a
    // name pass through unchanged.
    const Case cases[] = {
        {"meters", 1, 30, 200, 0, true, 1, "meters-1-30.0x200.0-0-1-1.0000-0"},
        {"meters", 1, 30, 200, 0, false, 1, "meters-1-30.0x200.0-0-0-1.0000-0"},
        {"strip", 2, 6.5f, 88.26f, 5, true, 1.5, "strip-2-6.5x88.3-0-1-1.5000-5"},
        {"glyph-O", 0, 21.04f, 30, 0, false, 1.23456, "glyph-O-0-21.0x30.0-0-0-1.2346-0"},
        {"glyph-\xc3\xa9", 0, 9, 30, 0, true, 2, "glyph-\xc3\xa9-0-9.0x30.0-0-1-2.0000-0"},
    };
    for (const Case& c : cases) {
        theme::set_dark(c.dark);
        platform::g_k = c.k;
        EXPECT_EQ(key(c.name, c.variant, c.w, c.h, c.extra), c.want);
    }
}

TEST_F(TextureCache, MissRendersAtScaleAndHitReturnsTheSameTexture) {
    SoftRenderer screen(64, 32, 2);
    PaintLog log;
    SDL_Texture* first = platform::cached_image("glass", 0, 10, 5, 0, half_red, &log);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(log.calls, 1);
    // The painter works in logical units on a surface of device pixels.
    EXPECT_EQ(log.w, 10);
    EXPECT_EQ(log.h, 5);
    int tw = 0, th = 0;
    SDL_QueryTexture(first, nullptr, nullptr, &tw, &th);
    EXPECT_EQ(tw, 20);
    EXPECT_EQ(th, 10);

    // Same key again: the same pointer comes back and the painter is not called a second time.
    EXPECT_EQ(platform::cached_image("glass", 0, 10, 5, 0, half_red, &log), first);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(platform::cache_size(), 1u);

    // At k = 2 the offset (3, 4) lands on device pixel (6, 8). The 20 x 10 image then covers
    // columns 6 to 25 and rows 8 to 17, with red in columns 6 to 15.
    platform::copy_part(first, 0, 0, 10, 5, 3, 4);
    const auto px = screen.pixels();
    EXPECT_EQ(screen.at(px, 6, 8), 0xffff0000u);    // image (0, 0)
    EXPECT_EQ(screen.at(px, 15, 17), 0xffff0000u);  // last red device pixel
    EXPECT_EQ(screen.at(px, 16, 17), 0xff000000u);  // transparent half
    EXPECT_EQ(screen.at(px, 15, 18), 0xff000000u);  // below the image
    EXPECT_EQ(screen.at(px, 5, 8), 0xff000000u);    // left of it

    // Another theme, variant or extra is another image; the old one stays until emptied.
    theme::set_dark(false);
    SDL_Texture* light = platform::cached_image("glass", 0, 10, 5, 0, half_red, &log);
    EXPECT_NE(light, first);
    EXPECT_NE(platform::cached_image("glass", 1, 10, 5, 0, half_red, &log), light);
    EXPECT_NE(platform::cached_image("glass", 1, 10, 5, 3, half_red, &log), light);
    // One call for the dark image and one each for the light theme, variant 1 and extra 3.
    EXPECT_EQ(log.calls, 4);
    EXPECT_EQ(platform::cache_size(), 4u);
    theme::set_dark(true);
    EXPECT_EQ(platform::cached_image("glass", 0, 10, 5, 0, half_red, &log), first);

    platform::clear_cache();
    EXPECT_EQ(platform::cache_size(), 0u);
}

TEST_F(TextureCache, TinyImagesGetOnePixelAndNoRendererCachesNothing) {
    {
        // The inner scope matters: leaving it destroys the renderer, empties the cache and sets
        // g_ren to null, which the second half of the test relies on.
        SoftRenderer screen(8, 8, 1);
        PaintLog log;
        // 0.2 x 0 units would round to a texture of 0 x 0 pixels, so each side is raised to one.
        SDL_Texture* t = platform::cached_image("meters", 0, 0.2f, 0, 0, half_red, &log);
        ASSERT_NE(t, nullptr);
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        EXPECT_EQ(tw, 1);
        EXPECT_EQ(th, 1);
    }
    PaintLog log;
    EXPECT_EQ(platform::cached_image("meters", 0, 10, 10, 0, half_red, &log), nullptr);
    EXPECT_EQ(platform::cache_size(), 0u);
}

TEST_F(TextureCache, EmptiesItselfAtTheLimitInsteadOfGrowing) {
    SoftRenderer screen(16, 16, 1);
    PaintLog log;
    // One pixel wider per step, like a window dragged larger.
    for (int i = 0; i < 161; ++i)
        ASSERT_NE(platform::cached_image("strip", 0, 4.0f + 0.1f * i, 20, 0, half_red, &log),
                  nullptr);
    // Widths run from 4.0 to 20.0 in steps of 0.1, the finest the key's single decimal can tell
    // apart, so every step is a miss with its own entry.
    EXPECT_EQ(platform::cache_size(), 161u);
    // A hit at the limit changes nothing.
    platform::cached_image("strip", 0, 4.0f, 20, 0, half_red, &log);
    EXPECT_EQ(platform::cache_size(), 161u);
    EXPECT_EQ(log.calls, 161);

    // A miss that finds 161 entries drops them all before storing its own, hence 1. Textures
    // obtained earlier must not be used after such a call.
    ASSERT_NE(platform::cached_image("strip", 0, 100, 20, 0, half_red, &log), nullptr);
    EXPECT_EQ(platform::cache_size(), 1u);
    // 500 distinct heights, so 500 misses. Starting from one entry, the cache refills to 161 and
    // empties several times on the way.
    for (int i = 0; i < 500; ++i) platform::cached_image("glass", 0, 50, 1 + i, 0, half_red, &log);
    EXPECT_LE(platform::cache_size(), 161u);
}

TEST_F(TextureCache, CopyPartRoundsHalvesAwayFromZeroAndNeverScales) {
    struct Case {
        double k;
        float sx, sw, ox;
        // Source column, width and destination column are each rounded from their own product with
        // k; the destination comes from (ox + sx) * k.
        int src_x, width, dst_x;  // device pixels
    };
    // The third case separates the rules: (-4 + 1.5) rounds to -3, whereas adding the rounded
    // source column 2 to -4 would give -2.
    const Case cases[] = {
        {1, 2.5f, 3.5f, 10, 3, 4, 13},     // 2.5 -> 3, 3.5 -> 4, 12.5 -> 13
        {1, 2.4f, 3.4f, 10, 2, 3, 12},     // below the halves
        {1, 1.5f, 5, -4, 2, 5, -3},        // -2.5 -> -3
        {1.5, 3, 3, 2, 5, 5, 8},           // 4.5 -> 5, 7.5 -> 8
        {2, 1.25f, 2.25f, 1.5f, 3, 5, 6},  // 2.5 -> 3, 4.5 -> 5, 5.5 -> 6
    };
    for (const Case& c : cases) {
        SoftRenderer screen(40, 8, c.k);
        // Dividing by k keeps the image at 16 x 8 device pixels for every scale, so source columns
        // can be counted directly.
        SDL_Texture* tex = platform::cached_image("strip", 0, 16 / static_cast<float>(c.k),
                                                  8 / static_cast<float>(c.k), 0, stripes, nullptr);
        ASSERT_NE(tex, nullptr);
        platform::copy_part(tex, c.sx, 0, c.sw, 1, c.ox, 2);
        const auto px = screen.pixels();
        // First device row of the copied part: 2, 3 or 4 for k = 1, 1.5 or 2.
        const int y = static_cast<int>(std::round(2 * c.k));
        for (int x = 0; x < 40; ++x) {
            // Column within the copied part, which may start off screen. With dst_x = -3, x = 0 is
            // column 3 of the part, source column 5, blue 55.
            const int col = x - c.dst_x;
            const std::uint32_t want =
                col >= 0 && col < c.width
                    ? 0xff000000u | static_cast<std::uint32_t>(10 * (c.src_x + col) + 5)
                    : 0xff000000u;
            // Since neighbouring stripes differ, a copy that is shifted, stretched or one pixel
            // too wide fails at the exact column.
            EXPECT_EQ(screen.at(px, x, y), want) << "k " << c.k << " sx " << c.sx << " x " << x;
        }
    }
}

}  // namespace
