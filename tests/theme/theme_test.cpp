/*
 * Checks the colour arithmetic and the switch between dark and light palette. Colours are 32-bit
 * values with alpha in the top byte, and the other channels are computed byte by byte. The dark
 * flag is shared by the whole process, so tests that switch to light go back to dark at the end,
 * and the test of the default depends on that.
 */
#include <gtest/gtest.h>

#include "theme/theme.h"

namespace {

struct MixCase {
    std::uint32_t a, b;
    float t;
    std::uint32_t want;
};

TEST(Theme, MixRoundsHalfAwayAndClampsT) {
    // The third case runs downwards: rounding the difference first would give 255 - 128 = 127
    // (0x7f), so the blended value itself must be rounded.
    const MixCase cases[] = {
        {0xff000000, 0xffffffff, 0.5f, 0xff808080},  // 127.5 -> 128
        {0x00000000, 0xff000000, 0.5f, 0x80000000},  // alpha is blended too
        {0xffffffff, 0xff000000, 0.5f, 0xff808080},  // 255 - 127.5 = 127.5 -> 128
        {0xff102030, 0xff405060, 0.0f, 0xff102030},  {0xff102030, 0xff405060, -3.0f, 0xff102030},
        {0xff102030, 0xff405060, 1.0f, 0xff405060},  {0xff102030, 0xff405060, 7.0f, 0xff405060},
        {0xff000000, 0xff0a0a0a, 0.25f, 0xff030303},  // 2.5 -> 3
    };
    for (const auto& c : cases) {
        EXPECT_EQ(theme::mix(c.a, c.b, c.t), c.want) << std::hex << c.a << " " << c.b << " " << c.t;
    }
}

// The old alpha has no influence: 0.5 * 255 = 127.5 gives 128 (0x80), and factors outside 0 to 1
// are clamped.
TEST(Theme, WithAlphaReplacesOnlyAlpha) {
    EXPECT_EQ(theme::with_alpha(0xff123456, 0.5f), 0x80123456u);
    EXPECT_EQ(theme::with_alpha(0xff123456, 2.0f), 0xff123456u);
    EXPECT_EQ(theme::with_alpha(0x00123456, 1.0f), 0xff123456u);
    EXPECT_EQ(theme::with_alpha(0xff123456, -1.0f), 0x00123456u);
    EXPECT_EQ(theme::with_alpha(0xff123456, 0.0f), 0x00123456u);
}

TEST(Theme, PaletteFollowsSwitchAndDarkIsDefault) {
    EXPECT_TRUE(theme::dark());
    EXPECT_EQ(theme::colors()[0], 0xff0e1117u);
    EXPECT_EQ(theme::colors()[27], 0xb0000000u);
    const theme::Palette* dark = &theme::colors();
    theme::set_dark(false);
    EXPECT_FALSE(theme::dark());
    EXPECT_EQ(theme::colors()[0], 0xffeef1f5u);
    EXPECT_EQ(theme::colors()[9], 0xff6c46e0u);
    EXPECT_EQ(theme::colors()[27], 0x80000000u);
    theme::set_dark(true);
    EXPECT_EQ(&theme::colors(), dark);  // stable reference
}

TEST(Theme, ModuleColorWrapsAndDarkensInLight) {
    theme::set_dark(true);
    EXPECT_EQ(theme::module_color(0), 0xffc77dffu);
    // The colours repeat after eight: 9 falls on 1, and 8 on 0.
    EXPECT_EQ(theme::module_color(9), theme::module_color(1));
    EXPECT_EQ(theme::module_color(7), 0xffff5fa8u);
    theme::set_dark(false);
    // 0xc7 * 0.78 = 155.22, 0x7d * 0.78 = 97.5 (rounds up), 0xff * 0.78 = 198.9
    EXPECT_EQ(theme::module_color(0), 0xff9b62c7u);
    EXPECT_EQ(theme::module_color(8), theme::module_color(0));
    theme::set_dark(true);
}

TEST(Theme, BarColorRamp) {
    EXPECT_EQ(theme::bar_color(-0.5f), 0xff1e5bffu);
    EXPECT_EQ(theme::bar_color(0.0f), 0xff1e5bffu);
    EXPECT_EQ(theme::bar_color(1.0f), 0xffff3b3bu);
    EXPECT_EQ(theme::bar_color(4.0f), 0xffff3b3bu);
    // 7 * 0.5 = 3.5: halfway between the fourth and fifth stop
    EXPECT_EQ(theme::bar_color(0.5f), theme::mix(0xff3be25a, 0xffb8ec2a, 0.5f));
    // First channel: 0x3b and 0xb8 are 59 and 184, the middle 121.5 rounds to 122 (0x7a).
    EXPECT_EQ(theme::bar_color(0.5f), 0xff7ae742u);
    // exactly on a stop
    EXPECT_EQ(theme::bar_color(2.0f / 7.0f), 0xff19e0c8u);
}

}  // namespace
