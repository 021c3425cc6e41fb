// The 64-bit clock's wrap-around step over a 32-bit millisecond counter. Only for the files of
// platform/ and their tests.
#pragma once

#include <cstdint>

namespace platform {

// The 64-bit time for a new 32-bit reading, given the previous reading and the high part (a
// multiple of 2^32); a reading below the previous one means the counter wrapped.
std::uint64_t clock_extend(std::uint32_t last, std::uint64_t high, std::uint32_t reading);

}  // namespace platform
