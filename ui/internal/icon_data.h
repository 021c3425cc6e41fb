// The product logo as a 128 x 128 RGBA PNG, rendered at build time by the logo painter.
#pragma once

#include <cstddef>

namespace icon_data {

extern const unsigned char kPng[];
extern const std::size_t kPngSize;

}  // namespace icon_data
