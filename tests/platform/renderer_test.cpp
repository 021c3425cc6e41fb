// Renderer creation on SDL's dummy video driver (its log lines, the software fallback, the blend
// mode for cairo's pixels) and the sizing of the two full-window layers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal/shared.h"
#include "support/logger.h"

namespace {

// The functions under test work on the globals g_win, g_ren, g_k and the two layers, so each test
// starts with a fresh window and must leave them all reset for the next one.
class Renderer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // SDL picks its video driver during initialisation, so the hint has to come first. The
        // dummy driver needs no display.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        platform::g_win = SDL_CreateWindow("Orvalune", 0, 0, 200, 100, SDL_WINDOW_HIDDEN);
        ASSERT_NE(platform::g_win, nullptr);
    }
    void TearDown() override {
        // Textures belong to the renderer and go with it, so the layers must be released before
        // it, and the renderer before its window.
        platform::destroy_layer(platform::g_base);
        platform::destroy_layer(platform::g_over);
        if (platform::g_ren != nullptr) SDL_DestroyRenderer(platform::g_ren);
        platform::g_ren = nullptr;
        SDL_DestroyWindow(platform::g_win);
        platform::g_win = nullptr;
        // The environment outlives a test; a leftover choice would decide the driver of the next
        // one.
        unsetenv("SDL_RENDER_DRIVER");
        platform::g_k = 1;
    }
};

// Lines logged since mark, without their time stamps.
std::vector<std::string> logged_since(std::size_t mark) {
    // The mark counts lines from the front of the tail, so it fits only while the log is short
    // enough for both calls to start at the same line.
    std::vector<std::string> lines = logger::tail(500);
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(mark));
    // Cuts through the first space. A line without one stays whole, because npos + 1 wraps to 0.
    for (std::string& l : lines) l = l.substr(l.find(' ') + 1);
    return lines;
}

std::size_t log_mark() {
    return logger::tail(500).size();
}

// SDL reads SDL_RENDER_DRIVER when the renderer is created, so it is set before that call. The log
// must then hold exactly three lines: the drivers on offer, the forced choice and the result.
TEST_F(Renderer, ChosenDriverIsLoggedBeforeTheRendererAndSoftwareSaysSo) {
    setenv("SDL_RENDER_DRIVER", "software", 1);
    const std::size_t mark = log_mark();
    platform::g_ren = platform::create_renderer();
    ASSERT_NE(platform::g_ren, nullptr);
    const std::vector<std::string> lines = logged_since(mark);
    ASSERT_EQ(lines.size(), 3u);
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(lines[0].rfind("INFO  Renderer zur Wahl: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("software"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(", "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "INFO  Renderer vorgegeben: software");
    // Whether SDL's software renderer claims vsync is SDL's business; the line must say which.
    EXPECT_TRUE(lines[2] == "INFO  Video: dummy, Renderer software (Software!), vsync" ||
                lines[2] == "INFO  Video: dummy, Renderer software (Software!), ohne vsync")
        << lines[2];
    // The software renderer knows only SDL's own blend modes.
    EXPECT_EQ(platform::premul_mode(), SDL_BLENDMODE_BLEND);
}

// An empty variable counts as no choice, so the line about a forced driver is missing and the
// failure follows the list directly.
TEST_F(Renderer, EmptyDriverChoiceIsNotLoggedAndNoWindowMeansNoRenderer) {
    setenv("SDL_RENDER_DRIVER", "", 1);
    SDL_Window* win = platform::g_win;
    platform::g_win = nullptr;
    const std::size_t mark = log_mark();
    // An EXPECT, since an ASSERT would leave the test before g_win is put back, and TearDown could
    // no longer destroy the window.
    EXPECT_EQ(platform::create_renderer(), nullptr);
    platform::g_win = win;
    const std::vector<std::string> lines = logged_since(mark);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("INFO  Renderer zur Wahl: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("FEHLER SDL_CreateRenderer: ", 0), 0u) << lines[1];
    // Longer than the bare prefix means that an error text was appended.
    EXPECT_GT(lines[1].size(), std::string("FEHLER SDL_CreateRenderer: ").size());
}

TEST_F(Renderer, LayersFollowTheOutputSizeAndKeepWhatFits) {
    platform::g_ren = platform::create_renderer();
    ASSERT_NE(platform::g_ren, nullptr);
    // The size passed in is already in pixels: the surface stays 200x100 and is not enlarged to
    // 300x150. The factor only becomes cairo's device scale, so drawing code sees about 133x67
    // units.
    platform::g_k = 1.5;
    platform::layer_size(platform::g_base, 200, 100, true);
    platform::layer_size(platform::g_over, 200, 100, false);
    for (platform::Layer* l : {&platform::g_base, &platform::g_over}) {
        ASSERT_NE(l->surface, nullptr);
        ASSERT_NE(l->texture, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(l->surface), 200);
        EXPECT_EQ(cairo_image_surface_get_height(l->surface), 100);
        double sx = 0, sy = 0;
        cairo_surface_get_device_scale(l->surface, &sx, &sy);
        EXPECT_EQ(sx, 1.5);
        EXPECT_EQ(sy, 1.5);
        Uint32 format = 0;
        int access = 0, w = 0, h = 0;
        SDL_QueryTexture(l->texture, &format, &access, &w, &h);
        // The same 32-bit layout as cairo's ARGB32, so pixels can be copied across without
        // conversion.
        EXPECT_EQ(format, SDL_PIXELFORMAT_ARGB8888);
        EXPECT_EQ(access, SDL_TEXTUREACCESS_STREAMING);
        EXPECT_EQ(w, 200);
        EXPECT_EQ(h, 100);
    }
    // The last argument of layer_size marks an opaque layer: the base replaces what is below it,
    // while the overlay is blended as premultiplied pixels.
    SDL_BlendMode mode{};
    SDL_GetTextureBlendMode(platform::g_base.texture, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE);
    SDL_GetTextureBlendMode(platform::g_over.texture, &mode);
    EXPECT_EQ(mode, platform::premul_mode());

    // The same size keeps surface, texture and flag.
    platform::g_base.flag = true;
    cairo_surface_t* surface = platform::g_base.surface;
    SDL_Texture* texture = platform::g_base.texture;
    platform::layer_size(platform::g_base, 200, 100, true);
    EXPECT_EQ(platform::g_base.surface, surface);
    EXPECT_EQ(platform::g_base.texture, texture);
    EXPECT_TRUE(platform::g_base.flag);

    // Another size starts over, and the image is no longer current.
    platform::layer_size(platform::g_base, 201, 100, true);
    // The pointers are not compared with the old ones, because an allocator may hand out the same
    // address again; size and flag show the fresh start.
    ASSERT_NE(platform::g_base.texture, nullptr);
    EXPECT_EQ(platform::g_base.w, 201);
    EXPECT_EQ(platform::g_base.h, 100);
    EXPECT_EQ(cairo_image_surface_get_width(platform::g_base.surface), 201);
    EXPECT_FALSE(platform::g_base.flag);

    // TearDown destroys this layer once more, so the first call must leave it empty and the second
    // must cope with that.
    platform::destroy_layer(platform::g_base);
    EXPECT_EQ(platform::g_base.surface, nullptr);
    EXPECT_EQ(platform::g_base.texture, nullptr);
    EXPECT_EQ(platform::g_base.w, 0);
}

}  // namespace
