/*
 * Tests text measuring, fitting, wrapping and drawing in gfx. Measurements are compared with each
 * other or with the ink found on a surface, hardly ever with fixed sizes, because the numbers
 * depend on the installed fonts. The width cache is shared state behind most measuring calls:
 * language, target scale and shutdown affect what it holds. The fixture therefore starts each test
 * in English with a fresh init and shuts down afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gfx/gfx.h"
#include "i18n/i18n.h"
#include "tests/gfx/surface.h"

namespace {

// Shutdown empties the width cache, so the exact cache sizes the tests expect count from zero. The
// language is set again each time because some tests change it.
class GfxText : public ::testing::Test {
  protected:
    void SetUp() override {
        i18n::set_language("en");
        ASSERT_TRUE(gfx::init());
    }
    void TearDown() override { gfx::shutdown(); }
};

// Leftmost and rightmost painted column, -1 when nothing is painted.
std::pair<int, int> ink_columns(Surface& s) {
    int lo = -1, hi = -1;
    for (int x = 0; x < s.w; ++x) {
        for (int y = 0; y < s.h; ++y) {
            if (s.alpha(x, y) == 0) continue;
            if (lo < 0) lo = x;
            hi = x;
            // One painted pixel settles the column, so the scan moves on to the next; hi ends up
            // as the last column with ink.
            break;
        }
    }
    return {lo, hi};
}

TEST_F(GfxText, FitCharsCutsOnlyAtCharacterBoundaries) {
    const char* word =
        "Gr\xC3\xBC\xC3\x9F"
        "e";  // G r ü ß e: 7 bytes
    // fit_chars returns bytes, not characters: the first three characters take 4 bytes and the
    // first four take 6.
    const float three = gfx::text_width("Gr\xC3\xBC", 16);
    const float four = gfx::text_width("Gr\xC3\xBC\xC3\x9F", 16);
    ASSERT_GT(four, three);
    EXPECT_EQ(gfx::fit_chars(word, 16, three), 4u);
    // Half of the fourth character's width is not enough, so the result stays at 4 rather than
    // landing on byte 5, inside the ß.
    EXPECT_EQ(gfx::fit_chars(word, 16, (three + four) / 2), 4u);
    EXPECT_EQ(gfx::fit_chars(word, 16, four), 6u);
    EXPECT_EQ(gfx::fit_chars(word, 16, 1000), 7u);
    EXPECT_EQ(gfx::fit_chars(word, 16, 1), 0u);
    EXPECT_EQ(gfx::fit_chars("", 16, 1000), 0u);
    EXPECT_EQ(gfx::fit_chars(nullptr, 16, 1000), 0u);
    // Three- and four-byte characters.
    const char* mixed = "\xE4\xB8\xAD\xF0\x9F\x8E\xB5\xE6\x96\x87";  // 中🎵文
    const float one = gfx::text_width("\xE4\xB8\xAD", 16);
    EXPECT_EQ(gfx::fit_chars(mixed, 16, one), 3u);
    // The three-byte character and the four-byte one give 3 + 4 = 7.
    EXPECT_EQ(gfx::fit_chars(mixed, 16, gfx::text_width("\xE4\xB8\xAD\xF0\x9F\x8E\xB5", 16)), 7u);
}

// For every width: a whole number of characters, the longest such prefix that fits.
TEST_F(GfxText, FitCharsSweepLandsOnBoundariesOnly) {
    for (const std::string text : {"Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "\xE4\xB8\xAD\xF0\x9F\x8E\xB5\xE6\x96\x87\xE5\xAD\x97"}) {
        const float full = gfx::text_width(text.c_str(), 16);
        for (float w = 0; w <= full + 1; w += 0.5f) {
            const std::size_t n = gfx::fit_chars(text.c_str(), 16, w);
            ASSERT_LE(n, text.size());
            if (n == 0) continue;
            // UTF-8 continuation bytes have 10 as their top bits. The byte after the prefix must
            // not be one, or a character was split. At n == size() this reads the string's
            // terminating zero, which passes.
            EXPECT_NE(static_cast<unsigned char>(text[n]) & 0xC0, 0x80) << w << ": " << n;
            EXPECT_LE(gfx::text_width(text.substr(0, n).c_str(), 16), w) << n;
        }
    }
}

TEST_F(GfxText, WidthsWithoutTargetAreCachedUntilTheLanguageChanges) {
    gfx::set_context(nullptr);
    const float w = gfx::text_width("Output level", 14, true);
    EXPECT_GT(w, 0);
    EXPECT_EQ(gfx::width_cache_size(), 1u);
    EXPECT_EQ(gfx::text_width("Output level", 14, true), w);
    EXPECT_EQ(gfx::width_cache_size(), 1u);
    EXPECT_GT(gfx::text_width("Output level", 14, true),
              gfx::text_width("Output level", 14, false));
    EXPECT_GT(gfx::text_width("Output level", 20, true), w);
    // Size and the last flag are part of the key: 14 with it, 14 without it and 20 with it make
    // three entries.
    EXPECT_EQ(gfx::width_cache_size(), 3u);

    i18n::set_language("ja");
    EXPECT_EQ(gfx::text_width("Output level", 20, true), gfx::text_width("Output level", 20, true));
    EXPECT_EQ(gfx::width_cache_size(), 1u);  // emptied before the first new measurement
    i18n::set_language("ja");
    gfx::text_width("Output level", 14, false);
    // The entry for size 20 survived and this one joined it.
    EXPECT_EQ(gfx::width_cache_size(), 2u);  // same language: kept

    EXPECT_EQ(gfx::text_width("", 14, false), 0);
    EXPECT_EQ(gfx::text_width(nullptr, 14, false), 0);
}

TEST_F(GfxText, WidthCacheIsEmptiedWhenItOutgrowsItsBound) {
    gfx::set_context(nullptr);
    // The labels "0" to "4096" are 4097 different keys. The bound is checked when a new key comes
    // in, so the cache may stand at 4097 until the next unknown label empties it and leaves 1.
    for (int i = 0; i < 4097; ++i) gfx::text_width(std::to_string(i).c_str(), 12);
    EXPECT_EQ(gfx::width_cache_size(), 4097u);
    gfx::text_width("5", 12);  // known: no growth
    EXPECT_EQ(gfx::width_cache_size(), 4097u);
    const float w = gfx::text_width("new label", 12);
    EXPECT_EQ(gfx::width_cache_size(), 1u);
    EXPECT_EQ(gfx::text_width("new label", 12), w);
}

// Hinted widths follow the target's scale: a width measured at one scale is never handed out at
// another, and a cached width equals a fresh measurement.
TEST_F(GfxText, WidthsOnATargetAreCachedPerScale) {
    Surface plain(100, 40), scaled(150, 60);
    cairo_surface_set_device_scale(scaled.s, 1.5, 1.5);
    // Constructing scaled made it the target, so plain has to be selected first.
    gfx::set_context(plain.cr);
    const float w = gfx::text_width("Reverb", 14);
    EXPECT_GT(w, 0);
    EXPECT_EQ(gfx::text_width("Reverb", 14), w);
    EXPECT_EQ(gfx::width_cache_size(), 1u);
    gfx::set_context(scaled.cr);
    const float at_scale = gfx::text_width("Reverb", 14);
    EXPECT_EQ(gfx::width_cache_size(), 2u);
    // Measuring without a target gets its own entry, the third, although the width equals the one
    // on the unscaled surface.
    gfx::set_context(nullptr);
    EXPECT_EQ(gfx::text_width("Reverb", 14), w);
    EXPECT_EQ(gfx::width_cache_size(), 3u);

    // A restart drops the cached widths, so the value below is measured afresh and must equal the
    // one taken when other scales were already cached.
    gfx::shutdown();
    ASSERT_TRUE(gfx::init());
    gfx::set_context(scaled.cr);
    EXPECT_EQ(gfx::width_cache_size(), 0u);
    EXPECT_EQ(gfx::text_width("Reverb", 14), at_scale);
    gfx::set_context(nullptr);
}

// Han characters whose glyphs differ between the Chinese and the Japanese face: the layout on
// the target must carry the interface language.
TEST_F(GfxText, DrawnTextFollowsTheInterfaceLanguage) {
    const char* han = "\xE7\x9B\xB4\xE9\xAA\xA8\xE8\xBF\x94";  // 直骨返
    // The language is switched before the drawing, and centring is off so that all three surfaces
    // place the text alike.
    auto draw = [&](const char* code, Surface& s) {
        i18n::set_language(code);
        gfx::set_context(s.cr);
        gfx::text({0, 0, 120, 40}, han, 28, 0xffffffff, gfx::Align::Left, false, false);
    };
    Surface zh(120, 40), ja(120, 40), zh_again(120, 40);
    draw("zh", zh);
    draw("ja", ja);
    draw("zh", zh_again);
    // Guards against blank output. The third drawing then shows that the difference comes from the
    // language, not from the order of drawing.
    EXPECT_GT(zh.painted(), 100);
    EXPECT_FALSE(zh.same_pixels(ja));
    EXPECT_TRUE(zh.same_pixels(zh_again));
}

TEST_F(GfxText, MeasuringNeedsInit) {
    // TearDown calls shutdown again, so a second shutdown without an init in between must be
    // harmless.
    gfx::shutdown();
    EXPECT_EQ(gfx::text_width("Mix", 14), 0);
    EXPECT_EQ(gfx::wrapped_height("Mix", 14, 100), 0);
    EXPECT_EQ(gfx::width_cache_size(), 0u);
}

TEST_F(GfxText, TextIsAlignedInItsRectAndCutAtItsClip) {
    const float w = gfx::text_width("Mix", 20);
    struct Case {
        gfx::Align align;
        float left;  // expected left edge of the layout
    };
    // The rect spans 20 to 180. A text 30 wide would start at 20 + (160 - 30) / 2 = 85 when
    // centred and at 150 when right-aligned. The tolerance of 3 below allows for the blank margin
    // beside the glyphs.
    const Case cases[] = {{gfx::Align::Left, 20},
                          {gfx::Align::Center, 20 + (160 - w) / 2},
                          {gfx::Align::Right, 180 - w}};
    for (const auto& c : cases) {
        Surface s(200, 40);
        gfx::text({20, 0, 160, 40}, "Mix", 20, 0xffffffff, c.align);
        const auto [lo, hi] = ink_columns(s);
        ASSERT_GE(lo, 0);
        EXPECT_NEAR(lo, c.left, 3) << static_cast<int>(c.align);
        EXPECT_NEAR(hi, c.left + w, 3) << static_cast<int>(c.align);
    }

    // Too long for its rect: cut 2 units past the right edge, never wrapped.
    Surface s(300, 60);
    // The clip spans x from 8 to 52, so column 51 is the last that may hold ink. Ink from column
    // 49 on shows that the text was cut there and did not simply end early.
    gfx::text({10, 10, 40, 30}, "Feedback feedback feedback", 16, 0xffffffff);
    const auto [lo, hi] = ink_columns(s);
    EXPECT_GE(lo, 8);
    EXPECT_LE(hi, 51);
    EXPECT_GE(hi, 49);
    for (int y = 50; y < 60; ++y) {  // below the clip at 40 + 0.6 * 16
        for (int x = 0; x < 300; ++x) EXPECT_EQ(s.alpha(x, y), 0) << x << "," << y;
    }

    Surface empty(100, 40);
    gfx::text({0, 0, 100, 40}, "", 20, 0xffffffff);
    gfx::text({0, 0, 100, 40}, nullptr, 20, 0xffffffff);
    EXPECT_EQ(empty.painted(), 0);
}

TEST_F(GfxText, VerticalCentreAndTopPlacement) {
    // The same scan as ink_columns, by rows: first and last row with ink.
    auto rows = [](Surface& s) {
        int top = -1, bottom = -1;
        for (int y = 0; y < s.h; ++y) {
            for (int x = 0; x < s.w; ++x) {
                if (s.alpha(x, y) == 0) continue;
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
        return std::pair{top, bottom};
    };
    Surface centred(100, 100), top(100, 100);
    gfx::set_context(centred.cr);
    gfx::text({0, 20, 100, 60}, "HH", 14, 0xffffffff, gfx::Align::Left, false, true);
    gfx::set_context(top.cr);
    gfx::text({0, 20, 100, 60}, "HH", 14, 0xffffffff, gfx::Align::Left, false, false);
    const auto c = rows(centred);
    const auto t = rows(top);
    // The rect runs from y = 20 to 80 with its middle at 50. Capitals have no descenders, so their
    // ink is not exactly centred in the line, hence the tolerance.
    EXPECT_NEAR((c.first + c.second) / 2.0, 50, 4);
    EXPECT_LT(t.second, 40);
    EXPECT_GE(t.first, 20);
}

TEST_F(GfxText, WrappedTextMatchesItsMeasuredHeight) {
    const char* text = "Double-click a knob or fader to reset it";
    // The height of a single line serves as the unit for the wrapped heights below.
    const float one_line = gfx::wrapped_height("Mix", 14, 400);
    const float h = gfx::wrapped_height(text, 14, 120);
    EXPECT_GT(one_line, 0);
    EXPECT_GE(h, 3 * one_line);
    EXPECT_EQ(gfx::wrapped_height(text, 14, 2000), one_line);
    EXPECT_EQ(gfx::wrapped_height("", 14, 100), 0);

    Surface s(200, 200);
    // The drawing call returns the height it used, which must equal the earlier measurement
    // exactly so that callers can lay out by either.
    EXPECT_EQ(gfx::text_wrapped({10, 10, 120, 180}, text, 14, 0xffffffff), h);
    const auto [lo, hi] = ink_columns(s);
    EXPECT_GE(lo, 10);
    EXPECT_LE(hi, 130);
    // A word longer than the width is broken inside.
    const float long_word = gfx::wrapped_height("Resonanzfrequenzsteuerung", 14, 40);
    EXPECT_GT(long_word, one_line);

    Surface clipped(200, 200);
    // The box ends at 10 + 20 = 30 and the clip 14 / 4 = 3.5 further down, at 33.5, so row 34 is
    // the first that must be blank.
    gfx::text_wrapped({10, 10, 120, 20}, text, 14, 0xffffffff);
    // Cut a quarter of the size below its box: room for descenders, not for the next lines.
    for (int y : {34, 45, 60})
        for (int x = 0; x < 200; ++x) EXPECT_EQ(clipped.alpha(x, y), 0) << x << "," << y;
    EXPECT_EQ(gfx::text_wrapped({10, 10, 120, 20}, "", 14, 0xffffffff), 0);
}

}  // namespace
