// The window's two palettes, the module colours and the level-bar ramp (colours are 0xAARRGGBB).
#pragma once

#include <array>
#include <cstdint>

namespace theme {

constexpr int kColorCount = 28;
using Palette = std::array<std::uint32_t, kColorCount>;

// Dark is the default.
void set_dark(bool dark);
bool dark();
// The active palette; the reference stays valid for the life of the process.
const Palette& colors();

// Byte-wise blend, alpha included; t is clamped to 0..1.
std::uint32_t mix(std::uint32_t a, std::uint32_t b, float t);
// Keeps red, green and blue; alpha in 0..1 (clamped).
std::uint32_t with_alpha(std::uint32_t color, float alpha);
// Module index of the rack (taken & 7); darkened in the light theme.
std::uint32_t module_color(int index);
// Colour of a level bar at t in 0..1, low blue to high red.
std::uint32_t bar_color(float t);

}  // namespace theme
