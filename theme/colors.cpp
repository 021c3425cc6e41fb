/*
 * Blends packed colours byte by byte and derives module and level-bar colours from two fixed
 * tables, with mix supplying the shades between entries. Only the module colour depends on the
 * active theme.
 */
#include <cmath>

#include "theme/theme.h"

namespace theme {
namespace {

// pitch, filter, drive, chorus, flanger, phaser, echo, reverb
constexpr std::uint32_t kCol[8] = {0xffc77dff, 0xff2ed3ff, 0xffff6a3d, 0xff3de0b5,
                                   0xff5c8dff, 0xff9be34a, 0xffffc53d, 0xffff5fa8};
constexpr std::uint32_t kStops[8] = {0xff1e5bff, 0xff18b4ff, 0xff19e0c8, 0xff3be25a,
                                     0xffb8ec2a, 0xffffd21f, 0xffff8a1c, 0xffff3b3b};

}  // namespace

std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t) {
    // Written as a negation so that a NaN t also returns a and never reaches lround.
    if (!(t > 0.0f)) return a;
    if (t >= 1.0f) return b;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const double ca = (a >> shift) & 0xff;
        const double cb = (b >> shift) & 0xff;
        // lround rounds halves away from zero, as the blend must.
        const long v = std::lround(ca + (cb - ca) * static_cast<double>(t));
        out |= static_cast<std::uint32_t>(v & 0xff) << shift;
    }
    return out;
}

std::uint32_t with_alpha(std::uint32_t color, float alpha) {
    long a = 0;
    if (alpha >= 1.0f) {
        a = 255;
    } else if (alpha > 0.0f) {
        // An alpha of 0.5 gives 127.5, stored as 128.
        a = std::lround(255.0 * static_cast<double>(alpha));
    }
    return (color & 0x00ffffffu) | (static_cast<std::uint32_t>(a) << 24);
}

std::uint32_t module_color(int index) {
    // The mask wraps negative indexes too: -1 becomes 7.
    const std::uint32_t c = kCol[index & 7];
    return dark() ? c : mix(c, 0xff000000u, 0.22f);
}

std::uint32_t bar_color(float t) {
    if (!(t > 0.0f)) return kStops[0];
    if (t >= 1.0f) return kStops[7];
    // Eight stops make seven segments: t = 0.5 gives x = 3.5, halfway between stops 3 and 4. With
    // t below 1, x stays below 7, so i + 1 is at most 7.
    const double x = 7.0 * static_cast<double>(t);
    const int i = static_cast<int>(x);
    return mix(kStops[i], kStops[i + 1], static_cast<float>(x - i));
}

}  // namespace theme
