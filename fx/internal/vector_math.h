// Sine, cosine, exponential and tangent over short arrays. On x86-64 these go to the C
// library's vector variants (libmvec, within 4 ulp of the scalar functions): four lanes a call,
// eight on the AVX2 path of fx::simd; elsewhere to the scalar functions.
#pragma once

namespace fx::vmath {

void sin(const float* x, float* out, int n);
void cos(const float* x, float* out, int n);
void exp(const float* x, float* out, int n);
void tan(const float* x, float* out, int n);

}  // namespace fx::vmath
