// The oscilloscope on SDL's software renderer: the batched line against SDL's own line drawing,
// the envelope mesh against one copy per part, the column rule, and the picture of silence and
// of full-scale samples read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/internal/scope.h"
#include "platform/internal/shared.h"
#include "tests/platform/soft_renderer.h"
#include "tests/ui/live_state.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace {

constexpr std::uint32_t kBlack = 0xff000000;
constexpr auto kWindow = SoftRenderer::Kind::Window;

class Scope : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gfx::init());
        ASSERT_TRUE(SoftRenderer::start_dummy_video()) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void TearDown() override {
        live_state::reset_live();
        platform::g_k = 1;
    }
};

std::vector<float> alternating() {
    std::vector<float> s(live_state::kScopeFrames);
    for (int i = 0; i < live_state::kScopeFrames; ++i) s[i] = i % 2 ? 1 : -1;
    return s;
}

std::size_t count_drawn(const std::vector<std::uint32_t>& px) {
    return static_cast<std::size_t>(
        std::count_if(px.begin(), px.end(), [](std::uint32_t p) { return p != kBlack; }));
}

TEST_F(Scope, BatchedLineDrawsExactlySdlsPixels) {
    struct Case {
        const char* name;
        std::vector<SDL_FPoint> pts;
    };
    const std::vector<Case> cases = {
        {"horizontal right", {{3, 5}, {40, 5}}},
        {"horizontal left", {{40, 7}, {3, 7}}},
        {"vertical down", {{9, 2}, {9, 30}}},
        {"vertical up", {{11, 30}, {11, 2}}},
        {"up and down again", {{13, 30}, {13, 2}, {13, 20}}},
        {"diagonal", {{2, 2}, {30, 30}}},
        {"shallow", {{1, 3}, {60, 17}}},
        {"steep both ways", {{20, 1}, {26, 38}, {31, 2}}},
        {"closed square", {{5, 5}, {25, 5}, {25, 25}, {5, 25}, {5, 5}}},
        {"closed triangle", {{10, 30}, {50, 4}, {58, 35}, {10, 30}}},
        {"zero-length inside", {{4, 4}, {20, 4}, {20, 4}, {20, 18}, {33, 27}}},
        {"zero-length last", {{4, 9}, {30, 21}, {30, 21}}},
        {"single point twice", {{17, 17}, {17, 17}}},
        {"fractional", {{2.6f, 10.5f}, {7.1f, 10.5f}, {12.4f, 14.49f}, {12.4f, 3.2f}, {30.7f, 8}}},
        {"scope-like", {{1.5f, 20}, {4.5f, 18}, {7.5f, 22.5f}, {10.5f, 22.5f}, {13.5f, 11}}},
        {"outside the output", {{-5, 10}, {30, 12}, {70, 50}}},
    };
    SoftRenderer screen(64, 40, 1, kWindow);
    ASSERT_NE(screen.ren, nullptr);
    // Translucent, so a pixel drawn twice shows.
    SDL_SetRenderDrawBlendMode(screen.ren, SDL_BLENDMODE_BLEND);
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.pts.size());
        screen.clear();
        SDL_SetRenderDrawColor(screen.ren, 200, 120, 40, 128);
        SDL_RenderDrawLinesF(screen.ren, c.pts.data(), n);
        const auto own = screen.pixels();
        screen.clear();
        SDL_SetRenderDrawColor(screen.ren, 200, 120, 40, 128);
        platform::polyline_batched(c.pts.data(), n);
        const auto batched = screen.pixels();
        EXPECT_GT(count_drawn(own), 0u) << c.name;
        EXPECT_TRUE(own == batched) << c.name;
    }
}

TEST_F(Scope, ClosedLineDrawsItsSharedPointOnce) {
    SoftRenderer screen(32, 32, 1, kWindow);
    SDL_SetRenderDrawBlendMode(screen.ren, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(screen.ren, 255, 255, 255, 100);
    const SDL_FPoint square[] = {{4, 4}, {20, 4}, {20, 20}, {4, 20}, {4, 4}};
    platform::polyline_batched(square, 5);
    const auto px = screen.pixels();
    // Every corner, the shared start included, carries one layer of the colour.
    for (const SDL_FPoint& p : square)
        EXPECT_EQ(screen.at(px, static_cast<int>(p.x), static_cast<int>(p.y)),
                  screen.at(px, 12, 4));
    EXPECT_NE(screen.at(px, 12, 4), kBlack);
}

// Translucent bands of different colours crossed by opaque stripes, so that any misplaced or
// rescaled pixel shows.
void bands(void*, float w, float h) {
    for (int y = 0; y < static_cast<int>(h); ++y)
        gfx::fill_rect({0, static_cast<float>(y), w, 1},
                       0x80000000u | static_cast<std::uint32_t>((y * 37 % 256) << 16 | y * 11));
    for (int x = 0; x < static_cast<int>(w); x += 7)
        gfx::fill_rect({static_cast<float>(x), 0, 1, h}, 0xff20ff20);
}

TEST_F(Scope, MeshDrawsTheSamePixelsAsOneCopyPerPart) {
    SoftRenderer screen(330, 130, 1, kWindow);
    // As wide as a real scope: every texel edge of the image is a part's edge somewhere.
    SDL_Texture* tex = platform::cached_image("scope", 0, 300, 100, 0, bands, nullptr);
    ASSERT_NE(tex, nullptr);
    platform::PartBatch batch;
    for (int k = 0; k < 200; ++k) {
        // Overlapping bars of varied heights, like an envelope.
        const int x = (3 * k + 1) / 2, top = 4 + (k * 7) % 60, height = 2 + (k * 13) % 35;
        batch.add({x, top, 3, height}, {x + 5, top + 3, 3, height});
    }
    batch.add({298, 10, 6, 10}, {305, 10, 6, 10});  // beyond the image's right edge
    batch.add({-2, 95, 4, 8}, {1, 110, 4, 8});      // corner outside on two sides
    batch.add({400, 10, 5, 5}, {20, 5, 5, 5});      // wholly outside: nothing
    batch.draw_copies(tex);
    const auto copies = screen.pixels();
    screen.clear();
    ASSERT_TRUE(batch.draw_geometry(tex));
    EXPECT_TRUE(batch.src.empty());
    EXPECT_TRUE(batch.vertices.empty());
    const auto mesh = screen.pixels();
    EXPECT_GT(count_drawn(copies), 5000u);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < copies.size(); ++i) differing += copies[i] != mesh[i];
    EXPECT_EQ(differing, 0u);

    // The indices stay for the next frame's mesh; a smaller one reuses them.
    const std::size_t indices = batch.indices.size();
    EXPECT_EQ(indices, 6u * 202);
    screen.clear();
    batch.add({0, 0, 10, 10}, {0, 0, 10, 10});
    ASSERT_TRUE(batch.draw_geometry(tex));
    EXPECT_EQ(batch.indices.size(), indices);
    // Only parts outside the image: nothing to draw, still a success.
    batch.add({500, 500, 4, 4}, {0, 0, 4, 4});
    EXPECT_TRUE(batch.draw_geometry(tex));
    EXPECT_TRUE(batch.src.empty());
}

TEST_F(Scope, ColumnsPerLogicalUnitAndPerDevicePixels) {
    struct Case {
        float w;
        double k;
        int columns;
    };
    const Case cases[] = {
        {1.5f, 1, 8},   {1.5f, 16, 8},    {12, 1, 8},    {13.5f, 1, 9},
        {300, 1, 200},  {300, 2, 200},    {300, 3, 300}, {300, 4, 400},
        {1000, 1, 666}, {1000, 2.5, 833}, {0.0f, 1, 8},
    };
    for (const Case& c : cases) {
        platform::g_k = c.k;
        EXPECT_EQ(platform::scope_columns(c.w), c.columns) << c.w << " at " << c.k;
    }
}

// Rows of device column x that are not black.
std::vector<int> lit_rows(const SoftRenderer& s, const std::vector<std::uint32_t>& px, int x) {
    std::vector<int> rows;
    for (int y = 0; y < s.h; ++y)
        if (s.at(px, x, y) != kBlack) rows.push_back(y);
    return rows;
}

TEST_F(Scope, SilenceIsAThinBarAndAFlatLineThroughTheMiddle) {
    // Noise that must not show while the signal is reported absent.
    live_state::set_scope(alternating(), alternating(), false);
    for (double k : {1.0, 2.0, 3.0}) {
        SoftRenderer screen(static_cast<int>(120 * k), static_cast<int>(60 * k), k, kWindow);
        const gfx::Rect r{10, 10, 100, 40};
        platform::draw_scope(r);
        const auto px = screen.pixels();
        const int mid = static_cast<int>(30 * k);  // (r.y + r.h / 2) in device pixels
        const int left = static_cast<int>(10 * k), right = static_cast<int>(110 * k);
        for (int x = 0; x < screen.w; ++x) {
            const std::vector<int> rows = lit_rows(screen, px, x);
            if (x < left || x >= right) {
                EXPECT_TRUE(rows.empty()) << "clipped at x " << x << " k " << k;
                continue;
            }
            // Nothing beyond the bar and the one-pixel glow on either side of the line.
            ASSERT_FALSE(rows.empty()) << "gap at x " << x << " k " << k;
            EXPECT_GE(rows.front(), mid - 1) << x;
            EXPECT_LE(rows.back(), mid + 1) << x;
        }
        // Before the first column's centre only the bar shows: 1.6 device pixels, drawn as two.
        // (At k = 1 the line already starts inside the first pixel.)
        if (k > 1) {
            EXPECT_EQ(lit_rows(screen, px, left), (std::vector<int>{mid - 1, mid})) << k;
        }
        // The line itself in the right channel's colour (drawn last), brightened by 70.
        EXPECT_EQ(screen.at(px, screen.w / 2, mid), 0xff7bffffu);
    }
}

TEST_F(Scope, FullScaleReachesTwoUnitsFromTheEdges) {
    live_state::set_scope(alternating(), alternating(), true);
    const double k = 2;
    SoftRenderer screen(240, 120, k, kWindow);
    const gfx::Rect r{10, 5, 100, 50};
    platform::draw_scope(r);
    const auto px = screen.pixels();
    // Every device column of the scope: neighbouring bars overlap, so none is missing.
    for (int x = static_cast<int>(10 * k); x < static_cast<int>(110 * k); ++x) {
        const std::vector<int> rows = lit_rows(screen, px, x);
        ASSERT_FALSE(rows.empty()) << x;
        EXPECT_EQ(rows.front(), static_cast<int>((5 + 2) * k)) << x;
        EXPECT_EQ(rows.back(), static_cast<int>((5 + 50 - 2) * k) - 1) << x;
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(rows.back() - rows.front() + 1)) << x;
    }
}

}  // namespace
