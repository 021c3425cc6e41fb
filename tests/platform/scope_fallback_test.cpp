// The oscilloscope without the mesh path ("ORVL_NO_GEOMETRY"): one log line, the envelope
// copied part by part, SDL's own lines, and no self-check even when asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/internal/scope.h"
#include "platform/internal/shared.h"
#include "support/logger.h"
#include "tests/platform/soft_renderer.h"
#include "tests/ui/live_state.h"

namespace {

std::vector<std::string> lines_with(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& l : logger::tail(500))
        if (l.find(part) != std::string::npos) out.push_back(l.substr(l.find(' ') + 1));
    return out;
}

TEST(ScopeFallback, CopiesPartsOneByOneAndSaysSoOnce) {
    setenv("ORVL_NO_GEOMETRY", "1", 1);
    setenv("ORVL_SCOPE_CHECK", "1", 1);
    ASSERT_TRUE(gfx::init());
    ASSERT_TRUE(SoftRenderer::start_dummy_video()) << SDL_GetError();
    {
        SoftRenderer screen(240, 120, 2, SoftRenderer::Kind::Window);
        ASSERT_NE(screen.ren, nullptr);
        std::vector<float> full_scale(live_state::kScopeFrames);
        for (int i = 0; i < live_state::kScopeFrames; ++i) full_scale[i] = i % 2 ? 1 : -1;
        live_state::set_scope(full_scale, full_scale, true);
        const gfx::Rect r{10, 5, 100, 50};
        for (int frame = 0; frame < 700; ++frame) platform::draw_scope(r);

        // Full scale still reaches 2 units from the edges in every column.
        const auto px = screen.pixels();
        for (int x = 20; x < 220; ++x) {
            EXPECT_EQ(screen.at(px, x, 13), 0xff000000u) << x;
            EXPECT_NE(screen.at(px, x, 14), 0xff000000u) << x;
            EXPECT_NE(screen.at(px, x, 105), 0xff000000u) << x;
            EXPECT_EQ(screen.at(px, x, 106), 0xff000000u) << x;
        }
        EXPECT_EQ(lines_with("Oszillogramm: ").size(), 1u);
        EXPECT_EQ(lines_with("INFO  Oszillogramm: Einzelkopien").size(), 1u);
        EXPECT_TRUE(lines_with("Oszillogramm-Pruefung").empty());

        // The queue stays for the caller's copies.
        platform::PartBatch batch;
        batch.add({0, 0, 4, 4}, {0, 0, 4, 4});
        SDL_Texture* tex =
            SDL_CreateTexture(screen.ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 8, 8);
        EXPECT_FALSE(batch.draw_geometry(tex));
        EXPECT_EQ(batch.src.size(), 1u);
        SDL_DestroyTexture(tex);
    }
    SDL_Quit();
}

}  // namespace
