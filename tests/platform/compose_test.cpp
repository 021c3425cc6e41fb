// Composed frames on SDL's software renderer, read back: the meters cut from their unlit, lit
// and bright images by segment, the title's tinted glyphs, and the two layers around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/internal/shared.h"
#include "platform/platform.h"
#include "tests/gfx/surface.h"
#include "tests/platform/soft_renderer.h"
#include "tests/ui/live_state.h"
#include "theme/theme.h"
#include "ui/ui.h"

namespace {

constexpr std::uint32_t kBlack = 0xff000000;

class Compose : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gfx::init()); }
    void SetUp() override {
        live_state::reset_layout();
        ui::set_pixel_scale(1);
        theme::set_dark(true);
    }
    void TearDown() override {
        live_state::reset_layout();
        live_state::reset_live();
        platform::destroy_layer(platform::g_base);
        platform::destroy_layer(platform::g_over);
    }
};

// A painter's image at k = 1, as premultiplied pixels.
struct Image {
    int w, h;
    std::vector<std::uint32_t> px;
    template <class Paint>
    Image(int width, int height, Paint paint) : w(width), h(height) {
        Surface s(w, h);
        paint();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px.push_back(s.px(x, y));
    }
    // Over black, as the screen shows it.
    std::uint32_t shown(int x, int y) const {
        const std::uint32_t p = px[static_cast<std::size_t>(y) * w + x];
        return (p >> 24) == 0 ? kBlack : p;
    }
};

// Level in dB that lights n of count segments; hold in dB that puts the peak on segment p.
float level_for(int n, int count) {
    return -66.0f + 66.0f * static_cast<float>(n) / static_cast<float>(count);
}
float hold_for(int p, int count) {
    return -66.0f + 66.0f * (static_cast<float>(p) + 0.5f) / static_cast<float>(count);
}

// Whether row y (image coordinates) lies in a segment cell that is lit, counted from the bottom.
bool in_cells(int y, int h, int pitch, int first, int count) {
    const int top = h - pitch * (first + count), bottom = h - pitch * first;
    return y >= top && y < bottom;
}

TEST_F(Compose, StereoMeterShowsLitBandAndPeakCutFromItsImages) {
    SoftRenderer screen(80, 120);
    live_state::place_meter({20, 10, 20, 100});
    const ui::SegmentGeom g = ui::meter_geom(20, 100);
    ASSERT_EQ(g.count, 25);
    ASSERT_EQ(g.pitch, 4);
    const Image unlit(20, 100, [] { ui::paint_meters(0, 20, 100); });
    const Image lit(20, 100, [] { ui::paint_meters(1, 20, 100); });

    struct Case {
        int n[2], p[2];  // lit segments and peak per channel; p = -1 none
    };
    const Case cases[] = {
        {{0, 10}, {-1, 20}},  // left dark, right lit to 10 with a peak at 20
        {{25, 1}, {-1, 1}},   // all lit; a single lit segment with the peak right above
        {{7, 0}, {-1, 24}},   // the peak alone on the top segment
    };
    for (const Case& c : cases) {
        live_state::set_meters(c.n[0] == 0 ? -66.0f : level_for(c.n[0], 25),
                               c.p[0] < 0 ? -66.0f : hold_for(c.p[0], 25),
                               c.n[1] == 0 ? -66.0f : level_for(c.n[1], 25),
                               c.p[1] < 0 ? -66.0f : hold_for(c.p[1], 25));
        int n[2], p[2];
        ui::meter_segments(25, n, p);
        ASSERT_EQ(n[0], c.n[0]);
        ASSERT_EQ(n[1], c.n[1]);
        ASSERT_EQ(p[1], c.p[1]);

        platform::compose();
        const auto px = screen.pixels();
        int lit_pixels = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int ch = x < static_cast<int>(g.col_w + g.gap) ? 0 : 1;
                const bool on = in_cells(y, 100, 4, 0, c.n[ch]) ||
                                (c.p[ch] >= c.n[ch] && in_cells(y, 100, 4, c.p[ch], 1));
                const std::uint32_t want = on ? lit.shown(x, y) : unlit.shown(x, y);
                lit_pixels += on && want != kBlack;
                ASSERT_EQ(screen.at(px, 20 + x, 10 + y), want)
                    << "x " << x << " y " << y << " channel " << ch;
            }
        }
        EXPECT_GT(lit_pixels, 0);
        // Nothing beside the meter.
        EXPECT_EQ(screen.at(px, 19, 50), kBlack);
        EXPECT_EQ(screen.at(px, 40, 50), kBlack);
    }
}

TEST_F(Compose, StripMeterTopSegmentAndPeakAreBright) {
    SoftRenderer screen(40, 120);
    const int module = 3;
    live_state::place_strip_level(module, {10, 10, 6, 100});
    const Image unlit(6, 100, [] { ui::paint_strip_meter(0, module, 6, 100); });
    const Image lit(6, 100, [] { ui::paint_strip_meter(1, module, 6, 100); });
    const Image bright(6, 100, [] { ui::paint_strip_meter(2, module, 6, 100); });
    ASSERT_EQ(ui::strip_meter_geom(6, 100).count, 25);
    live_state::set_strip_meter(module, level_for(7, 25), hold_for(15, 25));

    platform::compose();
    const auto px = screen.pixels();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 6; ++x) {
            const Image& from = in_cells(y, 100, 4, 0, 6)    ? lit
                                : in_cells(y, 100, 4, 6, 1)  ? bright
                                : in_cells(y, 100, 4, 15, 1) ? bright
                                                             : unlit;
            ASSERT_EQ(screen.at(px, 10 + x, 10 + y), from.shown(x, y)) << "x " << x << " y " << y;
        }
    }
    // The three images differ where it matters: top lit segment and a lower one.
    EXPECT_NE(bright.shown(2, 100 - 4 * 7 + 1), lit.shown(2, 100 - 4 * 7 + 1));
    EXPECT_NE(lit.shown(2, 98), unlit.shown(2, 98));
}

// The colour seen most often in columns [x0, x1) of the title's rows.
std::uint32_t main_colour(const SoftRenderer& s, const std::vector<std::uint32_t>& px, int x0,
                          int x1, int y0, int y1) {
    std::map<std::uint32_t, int> seen;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (s.at(px, x, y) != kBlack) ++seen[s.at(px, x, y)];
    std::uint32_t best = kBlack;
    int most = 0;
    for (const auto& [c, n] : seen)
        if (n > most) most = n, best = c;
    return best;
}

int channel_gap(std::uint32_t a, std::uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xff) -
                                       static_cast<int>((b >> shift) & 0xff)));
    return most;
}

TEST_F(Compose, TitleGlyphsAreTintedAlongTheColourCycle) {
    SoftRenderer screen(260, 60);
    live_state::place_title({20, 10, 200, 34});
    platform::compose();  // renders the glyph images
    const std::uint64_t before = platform::ticks_ms();
    platform::compose();
    const std::uint64_t after = platform::ticks_ms();
    const auto px = screen.pixels();

    const ui::TitleView tv = ui::title_view();
    ASSERT_TRUE(tv.visible);
    const int n = static_cast<int>(tv.chars.size());
    ASSERT_GE(n, 2);
    std::uint32_t first = 0;
    for (int i = 0; i < n; ++i) {
        // Where glyph i is the only one drawn: from its offset to the next glyph's.
        const int x0 = static_cast<int>(std::ceil(20 + tv.offsets[i]));
        const int x1 = static_cast<int>(i + 1 < n ? 20 + tv.offsets[i + 1]
                                                  : 20 + tv.offsets[i] + tv.advances[i]);
        const std::uint32_t seen = main_colour(screen, px, x0, x1, 10, 44);
        ASSERT_NE(seen, kBlack) << tv.chars[i];
        // Solid white glyph pixels take the tint exactly; the clock moved at most a little.
        const std::uint32_t a = ui::title_color(i, n, before / 1000.0);
        const std::uint32_t b = ui::title_color(i, n, after / 1000.0);
        EXPECT_LE(std::min(channel_gap(seen, a), channel_gap(seen, b)), 2)
            << tv.chars[i] << std::hex << " seen " << seen << " want " << a;
        if (i == 0) first = seen;
        if (i == n - 1) {
            EXPECT_GT(channel_gap(seen, first), 20) << "one colour across the title";
        }
    }
    // Nothing outside the title's rows.
    for (int x = 0; x < 260; ++x) {
        EXPECT_EQ(screen.at(px, x, 9), kBlack);
        EXPECT_EQ(screen.at(px, x, 45), kBlack);
    }
}

TEST_F(Compose, BaseUnderEverythingAndOverlayOnlyWithContent) {
    SoftRenderer screen(64, 48);
    platform::layer_size(platform::g_base, 64, 48, true);
    platform::layer_size(platform::g_over, 64, 48, false);
    ASSERT_NE(platform::g_base.texture, nullptr);
    ASSERT_NE(platform::g_over.texture, nullptr);
    std::vector<std::uint32_t> base(64 * 48, 0xff1030c0), over(64 * 48, 0);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) over[y * 64 + x] = 0xffe02010;
    SDL_UpdateTexture(platform::g_base.texture, nullptr, base.data(), 64 * 4);
    SDL_UpdateTexture(platform::g_over.texture, nullptr, over.data(), 64 * 4);
    live_state::place_meter({40, 4, 20, 40});

    platform::g_over.flag = false;
    platform::compose();
    auto px = screen.pixels();
    EXPECT_EQ(screen.at(px, 10, 10), 0xff1030c0u);
    EXPECT_EQ(screen.at(px, 30, 30), 0xff1030c0u);
    EXPECT_NE(screen.at(px, 42, 42), 0xff1030c0u);  // the meter lies on the base

    platform::g_over.flag = true;
    platform::compose();
    px = screen.pixels();
    EXPECT_EQ(screen.at(px, 10, 10), 0xffe02010u);
    EXPECT_EQ(screen.at(px, 30, 30), 0xff1030c0u);
}

}  // namespace
