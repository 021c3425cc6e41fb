/*
 * Applies sine, cosine, exponential and tangent to float arrays, through libmvec on x86-64 and the
 * scalar C functions elsewhere. Each public function hands its kernel to a shared loop; on x86-64,
 * simd::fast() is read at every call to choose between eight and four lanes. The length need not
 * be a multiple of the lane count, and out may be the same array as x.
 */
#include "fx/internal/vector_math.h"

#include <cmath>

#include "fx/internal/dispatch.h"

#if defined(__x86_64__)
#include <immintrin.h>

extern "C" {
// In these names b stands for SSE and d for AVX2, N for unmasked, the digit for the lanes and v
// for a vector argument.
__m128 _ZGVbN4v_sinf(__m128);
__m128 _ZGVbN4v_cosf(__m128);
__m128 _ZGVbN4v_expf(__m128);
__m128 _ZGVbN4v_tanf(__m128);
}

// Declared for the AVX2 target, so that the eight-lane vectors pass in registers as they do in
// libmvec (the target attribute, not a pragma: both compilers know it).
extern "C" {
FX_FAST_TARGET __m256 _ZGVdN8v_sinf(__m256);
FX_FAST_TARGET __m256 _ZGVdN8v_cosf(__m256);
FX_FAST_TARGET __m256 _ZGVdN8v_expf(__m256);
FX_FAST_TARGET __m256 _ZGVdN8v_tanf(__m256);
}
#endif

namespace fx::vmath {

namespace {

#if defined(__x86_64__)
using Lanes = __m128 (*)(__m128);

void apply(Lanes f, const float* x, float* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, f(_mm_loadu_ps(x + i)));
    // The last one to three values go through a padded block, so nothing past n is read or
    // written: n = 10 takes two full calls and a tail of two.
    if (i < n) {
        alignas(16) float tail[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; i + k < n; ++k) tail[k] = x[i + k];
        _mm_store_ps(tail, f(_mm_load_ps(tail)));
        for (int k = 0; i + k < n; ++k) out[i + k] = tail[k];
    }
}

// The AVX2 builds of the same functions, eight lanes a call.
using Lanes8 = __m256 (*)(__m256);

FX_FAST_TARGET void apply8(Lanes8 f, const float* x, float* out, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) _mm256_storeu_ps(out + i, f(_mm256_loadu_ps(x + i)));
    if (i < n) {
        alignas(32) float tail[8] = {};
        for (int k = 0; i + k < n; ++k) tail[k] = x[i + k];
        _mm256_store_ps(tail, f(_mm256_load_ps(tail)));
        for (int k = 0; i + k < n; ++k) out[i + k] = tail[k];
    }
}
#else
using Scalar = float (*)(float);

void apply(Scalar f, const float* x, float* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = f(x[i]);
}
#endif

}  // namespace

#if defined(__x86_64__)
void sin(const float* x, float* out, int n) {
    // The eight-lane kernels need AVX2; use_fast keeps fast() false on processors without it.
    simd::fast() ? apply8(_ZGVdN8v_sinf, x, out, n) : apply(_ZGVbN4v_sinf, x, out, n);
}
void cos(const float* x, float* out, int n) {
    simd::fast() ? apply8(_ZGVdN8v_cosf, x, out, n) : apply(_ZGVbN4v_cosf, x, out, n);
}
void exp(const float* x, float* out, int n) {
    simd::fast() ? apply8(_ZGVdN8v_expf, x, out, n) : apply(_ZGVbN4v_expf, x, out, n);
}
void tan(const float* x, float* out, int n) {
    simd::fast() ? apply8(_ZGVdN8v_tanf, x, out, n) : apply(_ZGVbN4v_tanf, x, out, n);
}
#else
void sin(const float* x, float* out, int n) {
    apply(::sinf, x, out, n);
}
void cos(const float* x, float* out, int n) {
    apply(::cosf, x, out, n);
}
void exp(const float* x, float* out, int n) {
    apply(::expf, x, out, n);
}
void tan(const float* x, float* out, int n) {
    apply(::tanf, x, out, n);
}
#endif

}  // namespace fx::vmath
