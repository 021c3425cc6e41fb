#include "fx/internal/vector_math.h"

#include <cmath>

#if defined(__x86_64__)
#include <xmmintrin.h>

extern "C" {
__m128 _ZGVbN4v_sinf(__m128);
__m128 _ZGVbN4v_cosf(__m128);
__m128 _ZGVbN4v_expf(__m128);
__m128 _ZGVbN4v_tanf(__m128);
}
#endif

namespace fx::vmath {

namespace {

#if defined(__x86_64__)
using Lanes = __m128 (*)(__m128);

void apply(Lanes f, const float* x, float* out, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, f(_mm_loadu_ps(x + i)));
    if (i < n) {
        alignas(16) float tail[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; i + k < n; ++k) tail[k] = x[i + k];
        _mm_store_ps(tail, f(_mm_load_ps(tail)));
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
    apply(_ZGVbN4v_sinf, x, out, n);
}
void cos(const float* x, float* out, int n) {
    apply(_ZGVbN4v_cosf, x, out, n);
}
void exp(const float* x, float* out, int n) {
    apply(_ZGVbN4v_expf, x, out, n);
}
void tan(const float* x, float* out, int n) {
    apply(_ZGVbN4v_tanf, x, out, n);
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
