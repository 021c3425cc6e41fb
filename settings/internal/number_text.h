// Numbers in stored text: always "." as the decimal point, whatever the locale says.
#pragma once

#include <string>
#include <string_view>

namespace settings {

// printf "%g" (six significant digits) of `v`, appended to `out`.
void append_number(std::string& out, double v);
// strtod in the "C" locale over at most 32 characters: leading blanks allowed, trailing junk
// ignored. False when nothing converts or the result is not finite.
bool read_number(std::string_view text, double* out);
// Narrowing as the hardware does it (out of range becomes infinity), without undefined behaviour.
float to_float(double v);

}  // namespace settings
