#include <gtest/gtest.h>

#include <cstdint>

#include "platform/internal/icon.h"

namespace {

TEST(Icon, PremultipliedPixelsGetStraightAlpha) {
    struct Case {
        std::uint32_t in, want;
    };
    const Case cases[] = {
        {0x00000000u, 0x00000000u},  // transparent stays
        {0xFF123456u, 0xFF123456u},  // opaque stays
        {0x80400000u, 0x80800000u},  // half-covered red edge
        {0x80808080u, 0x80FFFFFFu},  // half-covered white
        {0x01010101u, 0x01FFFFFFu},  // faintest white
        {0x40102030u, 0x404080BFu},  // each channel on its own
        {0xC0000000u, 0xC0000000u},  // black edge stays black
    };
    std::uint32_t px[sizeof cases / sizeof cases[0]];
    for (std::size_t i = 0; i < std::size(cases); ++i) px[i] = cases[i].in;
    platform::unpremultiply(px, std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(px[i], cases[i].want) << std::hex << cases[i].in;
}

}  // namespace
