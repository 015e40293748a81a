// SPDX-License-Identifier: Apache-2.0
// Compiled with -march=native -funroll-loops and -fno-tree-loop-distribute-patterns (the copy
// stays a loop of loads and stores, as the kernels are, and is not turned into
// a call to memcpy with its non-temporal stores).
#include "machine_limits.hpp"

#include <immintrin.h>

namespace machine_limits {

// The pointers carry no promise that a and b are distinct, so vectorised code has to allow for
// overlap.
void copy(const double* a, double* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b[i] = a[i];
}

void scale(double* a, double s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) a[i] = s * a[i];
}

void triad(double* a, const double* b, double s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) a[i] = a[i] + s * b[i];
}

#ifdef __AVX__
using Wide = __m256d;
inline Wide wideLoad(const double* p) { return _mm256_loadu_pd(p); }
inline Wide wideAdd(Wide a, Wide b) { return _mm256_add_pd(a, b); }
inline Wide wideDiv(Wide a, Wide b) { return _mm256_div_pd(a, b); }
inline Wide wideSet(double v) { return _mm256_set1_pd(v); }
// Adds the upper 128-bit half to the lower, then the two lanes left: (1, 2, 3, 4) becomes (4, 6),
// then 10.
inline double wideSum(Wide a) {
    const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(a), _mm256_extractf128_pd(a, 1));
    return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
}
// Doubles per Wide. It must match the width wideLoad reads, because read() advances by it.
constexpr std::size_t kWide = 4;
#else
using Wide = __m128d;
inline Wide wideLoad(const double* p) { return _mm_loadu_pd(p); }
inline Wide wideAdd(Wide a, Wide b) { return _mm_add_pd(a, b); }
inline Wide wideDiv(Wide a, Wide b) { return _mm_div_pd(a, b); }
inline Wide wideSet(double v) { return _mm_set1_pd(v); }
inline double wideSum(Wide a) { return _mm_cvtsd_f64(_mm_add_sd(a, _mm_unpackhi_pd(a, a))); }
constexpr std::size_t kWide = 2;
#endif

double read(const double* a, std::size_t n) {
    // Each accumulator waits only for its own previous add, so eight adds can overlap and add
    // latency does not hide the load bandwidth.
    Wide s[8];
    for (Wide& v : s) v = wideSet(0.0);
    std::size_t i = 0;
    // The bound keeps whole blocks inside the array. With kWide = 4 a block is 32 elements, so n =
    // 70 takes two blocks and leaves 6 for the scalar loop.
    for (; i + 8 * kWide <= n; i += 8 * kWide) {
        for (std::size_t k = 0; k < 8; ++k) s[k] = wideAdd(s[k], wideLoad(a + i + k * kWide));
    }
    double total = 0.0;
    for (; i < n; ++i) total += a[i];
    for (const Wide& v : s) total += wideSum(v);
    return total;
}

namespace {

// r = c / r alternates between two normal values, so every divide has
// ordinary operands and the chains never settle into special cases.
template <class V, V (*set)(double), V (*div)(V, V), double (*sum)(V)>
double divideChains(std::size_t rounds) {
    const V c = set(1.75);
    V r[8];
    // Distinct starts from 1.0 to 1.875 keep the chains from being merged into one. For k = 2,
    // 1.25 becomes 1.75 / 1.25 = 1.4, then 1.25 again.
    for (int k = 0; k < 8; ++k) r[k] = set(1.0 + 0.125 * k);
    for (std::size_t i = 0; i < rounds; ++i) {
        for (V& v : r) v = div(c, v);
    }
    // Summing every chain keeps its divides from being discarded as unused.
    double total = 0.0;
    for (const V& v : r) total += sum(v);
    return total;
}

// Fixed at 128 bits, since Wide grows to 256 bits under AVX and could not serve the 2-lane case
// there.
inline __m128d narrowSet(double v) { return _mm_set1_pd(v); }
inline __m128d narrowDiv(__m128d a, __m128d b) { return _mm_div_pd(a, b); }
inline double narrowSum(__m128d a) { return _mm_cvtsd_f64(_mm_add_sd(a, _mm_unpackhi_pd(a, a))); }

#ifdef __AVX512F__
inline __m512d set512(double v) { return _mm512_set1_pd(v); }
inline __m512d div512(__m512d a, __m512d b) { return _mm512_div_pd(a, b); }
inline double sum512(__m512d a) { return _mm512_reduce_add_pd(a); }
#endif

}  // namespace

#ifdef __AVX512F__
const int kWidestDivideLanes = 8;
#else
const int kWidestDivideLanes = 4;
#endif

// Any lane count without a branch of its own runs the Wide chains, so 8 does too when AVX-512F is
// not enabled.
double divides(std::size_t rounds, int lanes) {
    if (lanes == 2) return divideChains<__m128d, narrowSet, narrowDiv, narrowSum>(rounds);
#ifdef __AVX512F__
    if (lanes == 8) return divideChains<__m512d, set512, div512, sum512>(rounds);
#endif
    return divideChains<Wide, wideSet, wideDiv, wideSum>(rounds);
}

double addChain(std::size_t count, double c) {
    double s = 0.0;
    // Each add needs the previous sum, so the time per step is the add's latency. This relies on
    // strict floating-point rules: with reassociation allowed, the compiler could split the chain.
    for (std::size_t i = 0; i < count; ++i) s = s + c;
    return s;
}

}  // namespace machine_limits
