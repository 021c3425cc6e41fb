// Which instruction set the effects' inner loops run on. Every loop exists twice: for baseline
// x86-64 and for processors with AVX2 and FMA; the faster one is picked once at start.
#pragma once

namespace fx::simd {

// The processor has AVX2 and FMA (always false off x86-64).
bool fast_available();
// The loops take the AVX2/FMA path.
bool fast();
// Steps down to the baseline loops (or back up, where available), for comparisons of the two
// paths. Not while a rack processes on another thread.
void use_fast(bool on);

}  // namespace fx::simd
