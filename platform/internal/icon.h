// The window icon, drawn from the product logo. Only for the files of platform/ and their tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// cairo holds premultiplied 0xAARRGGBB; window icons are read with straight alpha.
void unpremultiply(std::uint32_t* px, std::size_t n);
// Paints the logo at 64 px and gives it to the window.
void set_window_icon();

}  // namespace platform
