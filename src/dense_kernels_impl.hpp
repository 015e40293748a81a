// SPDX-License-Identifier: Apache-2.0
// The dense kernels on raw storage, one namespace per instruction set.
//
// Private to the library: dense_kernels.cpp picks a path per call through the
// dynamic linker (GCC function multiversioning, an ifunc resolved once at load
// time), and the test suite includes this header to run every path against
// the sequential definitions directly.
//
//   baseline  SSE2, part of every x86-64: what the library runs on any CPU.
//   avx2      256-bit AVX2, for the element-wise kernels and the infinity
//             norm; each function carries target("avx2") and must only be
//             called where the CPU has AVX2. FMA is never enabled: a product
//             is always rounded before it is added.
//
// Every function has the same shape: a main loop over whole vectors (several
// per step), then the remaining whole vectors, then the last elements one by
// one. The element-wise kernels compute each element
// with exactly the instruction the sequential definition names (DIVPD, MULPD
// then ADDPD, ANDPD, MAXPD), so the bits are those of one operation at a time;
// x and y may be the same array, since each element is read before it is
// written and no result depends on another element.
#ifndef SIMULATION_BASE_SRC_DENSE_KERNELS_IMPL_HPP
#define SIMULATION_BASE_SRC_DENSE_KERNELS_IMPL_HPP

#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace simulation_base::kernels {

// Paths shared by every instruction set: the reductions whose cost is a chain
// of dependent operations, and the element-wise call of the C library's pow.
namespace common {

// x[i] = pow(x[i], p), i = 0 .. n - 1. pow has special cases (signed zeros,
// negative bases, infinities) that no shortcut reproduces, so every element
// goes through it.
inline void power(double* x, std::size_t n, double p) {
    for (std::size_t i = 0; i < n; ++i) x[i] = std::pow(x[i], p);
}

// Asks for the cache line 2 KiB past p. A prefetch never faults, past the end
// of an array included, and changes no result.
inline void prefetchAhead(const double* p) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + 2048));
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order; returns s.
// Four elements per step: the products are independent and computed ahead,
// the additions into the one accumulator stay in index order, so the loop
// runs at one add latency per element. That leaves the memory system idle
// long enough that, for vectors far larger than the caches, the hardware
// prefetchers alone fall behind; prefetching both operands 2 KiB ahead keeps
// the loads off the chain.
inline double dot(const double* x, const double* y, std::size_t n) {
    double s = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        prefetchAhead(x + i);
        prefetchAhead(y + i);
        const double p0 = x[i] * y[i];
        const double p1 = x[i + 1] * y[i + 1];
        const double p2 = x[i + 2] * y[i + 2];
        const double p3 = x[i + 3] * y[i + 3];
        s = s + p0;
        s = s + p1;
        s = s + p2;
        s = s + p3;
    }
    for (; i < n; ++i) s = s + x[i] * y[i];
    return s;
}

// Where the vector pass of the infinity norm has seen a NaN: the index of the
// last NaN. The sequential rule (m = v unless m > v) turns m into that NaN and
// lets the next element replace it, so the norm is that NaN (sign cleared)
// when it is the last element, and otherwise the largest |x| after it.
// REQUIRES: some x[i], i < n, is a NaN.
inline std::size_t lastNaN(const double* x, std::size_t n) {
    std::size_t last = n - 1;
    while (!std::isnan(x[last])) --last;
    return last;
}

}  // namespace common

namespace baseline {

inline __m128d signMask() { return _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)); }

// y[i] = x[i] / y[i], i = 0 .. n - 1
inline void divide(const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        _mm_storeu_pd(y + i, _mm_div_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)));
    }
    for (; i < n; ++i) y[i] = x[i] / y[i];
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
inline void invert(double* x, std::size_t n) {
    const __m128d one = _mm_set1_pd(1.0);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(x + i, _mm_div_pd(one, _mm_loadu_pd(x + i)));
    for (; i < n; ++i) x[i] = 1.0 / x[i];
}

// x[i] = x[i] with bit 63 cleared, i = 0 .. n - 1
inline void absolute(double* x, std::size_t n) {
    const __m128d mask = signMask();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_pd(x + i, _mm_and_pd(_mm_loadu_pd(x + i), mask));
        _mm_storeu_pd(x + i + 2, _mm_and_pd(_mm_loadu_pd(x + i + 2), mask));
    }
    for (; i < n; ++i) _mm_store_sd(x + i, _mm_and_pd(_mm_load_sd(x + i), mask));
}

// y[i] = x[i] if x[i] > y[i], else y[i], i = 0 .. n - 1. MAXPD(a, b) is
// exactly "a > b ? a : b": the second operand wins on a NaN and on equal
// values, so max(x, y) keeps y for NaNs on either side and for +0 over -0.
inline void maximum(const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_pd(y + i, _mm_max_pd(_mm_loadu_pd(x + i), _mm_loadu_pd(y + i)));
        _mm_storeu_pd(y + i + 2, _mm_max_pd(_mm_loadu_pd(x + i + 2), _mm_loadu_pd(y + i + 2)));
    }
    for (; i < n; ++i) _mm_store_sd(y + i, _mm_max_sd(_mm_load_sd(x + i), _mm_load_sd(y + i)));
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1; the product rounded, then the sum
inline void axpy(double a, const double* x, double* y, std::size_t n) {
    const __m128d av = _mm_set1_pd(a);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128d p0 = _mm_mul_pd(av, _mm_loadu_pd(x + i));
        const __m128d p1 = _mm_mul_pd(av, _mm_loadu_pd(x + i + 2));
        _mm_storeu_pd(y + i, _mm_add_pd(p0, _mm_loadu_pd(y + i)));
        _mm_storeu_pd(y + i + 2, _mm_add_pd(p1, _mm_loadu_pd(y + i + 2)));
    }
    for (; i < n; ++i) y[i] = a * x[i] + y[i];
}

// The largest |x[i]|, i = 0 .. n - 1, starting from +0.0, with `nan` set when
// some x[i] is a NaN (the maximum is then of no use). Without NaNs every
// |x[i]| is +0.0 or larger and the largest one is a single bit pattern, so any
// order of comparisons gives the sequential result. The NaN test costs one
// unordered compare per two vectors: a = max(v0, v1) is a NaN where v1 is
// (MAXPD returns its second operand on a NaN), so unord(v0, a) holds where v0
// or v1 is a NaN. Quiet compares and bitwise ORs raise no flag that the
// sequential comparisons do not.
inline double maxAbs(const double* x, std::size_t n, bool& nan) {
    const __m128d mask = signMask();
    __m128d m0 = _mm_setzero_pd();
    __m128d m1 = _mm_setzero_pd();
    __m128d u = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128d v0 = _mm_and_pd(_mm_loadu_pd(x + i), mask);
        const __m128d v1 = _mm_and_pd(_mm_loadu_pd(x + i + 2), mask);
        const __m128d v2 = _mm_and_pd(_mm_loadu_pd(x + i + 4), mask);
        const __m128d v3 = _mm_and_pd(_mm_loadu_pd(x + i + 6), mask);
        const __m128d a = _mm_max_pd(v0, v1);  // a NaN where v1 is
        const __m128d b = _mm_max_pd(v2, v3);  // b NaN where v3 is
        u = _mm_or_pd(u, _mm_or_pd(_mm_cmpunord_pd(v0, a), _mm_cmpunord_pd(v2, b)));
        m0 = _mm_max_pd(a, m0);
        m1 = _mm_max_pd(b, m1);
    }
    __m128d mm = _mm_max_pd(m0, m1);
    __m128d uu = u;
    mm = _mm_max_sd(_mm_unpackhi_pd(mm, mm), mm);
    uu = _mm_or_pd(_mm_unpackhi_pd(uu, uu), uu);
    for (; i < n; ++i) {
        const __m128d v = _mm_and_pd(_mm_load_sd(x + i), mask);
        mm = _mm_max_sd(v, mm);
        uu = _mm_or_pd(uu, _mm_cmpunord_sd(v, v));
    }
    nan = (_mm_movemask_pd(uu) & 1) != 0;
    return _mm_cvtsd_f64(mm);
}

// m = +0.0; for each i: v = |x[i]|; unless m > v, m = v. Returns m.
inline double normInf(const double* x, std::size_t n) {
    bool nan = false;
    const double m = maxAbs(x, n, nan);
    if (!nan) return m;
    const std::size_t last = common::lastNaN(x, n);
    if (last == n - 1) return std::fabs(x[last]);
    return maxAbs(x + last + 1, n - last - 1, nan);  // NaN-free: the plain maximum
}

}  // namespace baseline

namespace avx2 {

#define SIMULATION_BASE_AVX2 __attribute__((target("avx2")))

SIMULATION_BASE_AVX2 inline __m256d signMask() {
    return _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
}

// y[i] = x[i] / y[i], i = 0 .. n - 1
SIMULATION_BASE_AVX2 inline void divide(const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_pd(y + i, _mm256_div_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)));
    }
    for (; i < n; ++i) y[i] = x[i] / y[i];
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
SIMULATION_BASE_AVX2 inline void invert(double* x, std::size_t n) {
    const __m256d one = _mm256_set1_pd(1.0);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(x + i, _mm256_div_pd(one, _mm256_loadu_pd(x + i)));
    for (; i < n; ++i) x[i] = 1.0 / x[i];
}

// x[i] = x[i] with bit 63 cleared, i = 0 .. n - 1
SIMULATION_BASE_AVX2 inline void absolute(double* x, std::size_t n) {
    const __m256d mask = signMask();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        _mm256_storeu_pd(x + i, _mm256_and_pd(_mm256_loadu_pd(x + i), mask));
        _mm256_storeu_pd(x + i + 4, _mm256_and_pd(_mm256_loadu_pd(x + i + 4), mask));
        _mm256_storeu_pd(x + i + 8, _mm256_and_pd(_mm256_loadu_pd(x + i + 8), mask));
        _mm256_storeu_pd(x + i + 12, _mm256_and_pd(_mm256_loadu_pd(x + i + 12), mask));
    }
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(x + i, _mm256_and_pd(_mm256_loadu_pd(x + i), mask));
    const __m128d mask1 = _mm256_castpd256_pd128(mask);
    for (; i < n; ++i) _mm_store_sd(x + i, _mm_and_pd(_mm_load_sd(x + i), mask1));
}

// y[i] = x[i] if x[i] > y[i], else y[i] (see baseline::maximum for MAXPD)
SIMULATION_BASE_AVX2 inline void maximum(const double* x, double* y, std::size_t n) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256d m0 = _mm256_max_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i));
        const __m256d m1 = _mm256_max_pd(_mm256_loadu_pd(x + i + 4), _mm256_loadu_pd(y + i + 4));
        const __m256d m2 = _mm256_max_pd(_mm256_loadu_pd(x + i + 8), _mm256_loadu_pd(y + i + 8));
        const __m256d m3 = _mm256_max_pd(_mm256_loadu_pd(x + i + 12), _mm256_loadu_pd(y + i + 12));
        _mm256_storeu_pd(y + i, m0);
        _mm256_storeu_pd(y + i + 4, m1);
        _mm256_storeu_pd(y + i + 8, m2);
        _mm256_storeu_pd(y + i + 12, m3);
    }
    for (; i + 4 <= n; i += 4) {
        _mm256_storeu_pd(y + i, _mm256_max_pd(_mm256_loadu_pd(x + i), _mm256_loadu_pd(y + i)));
    }
    for (; i < n; ++i) _mm_store_sd(y + i, _mm_max_sd(_mm_load_sd(x + i), _mm_load_sd(y + i)));
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1; MULPD then ADDPD, never FMA
SIMULATION_BASE_AVX2 inline void axpy(double a, const double* x, double* y, std::size_t n) {
    const __m256d av = _mm256_set1_pd(a);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256d p0 = _mm256_mul_pd(av, _mm256_loadu_pd(x + i));
        const __m256d p1 = _mm256_mul_pd(av, _mm256_loadu_pd(x + i + 4));
        const __m256d p2 = _mm256_mul_pd(av, _mm256_loadu_pd(x + i + 8));
        const __m256d p3 = _mm256_mul_pd(av, _mm256_loadu_pd(x + i + 12));
        _mm256_storeu_pd(y + i, _mm256_add_pd(p0, _mm256_loadu_pd(y + i)));
        _mm256_storeu_pd(y + i + 4, _mm256_add_pd(p1, _mm256_loadu_pd(y + i + 4)));
        _mm256_storeu_pd(y + i + 8, _mm256_add_pd(p2, _mm256_loadu_pd(y + i + 8)));
        _mm256_storeu_pd(y + i + 12, _mm256_add_pd(p3, _mm256_loadu_pd(y + i + 12)));
    }
    for (; i + 4 <= n; i += 4) {
        const __m256d p = _mm256_mul_pd(av, _mm256_loadu_pd(x + i));
        _mm256_storeu_pd(y + i, _mm256_add_pd(p, _mm256_loadu_pd(y + i)));
    }
    for (; i < n; ++i) y[i] = a * x[i] + y[i];
}

// The main loop of avx2::maxAbs over elements i, i + 16, ...: the running
// maxima m0 and m1 and the NaN mask u (see baseline::maxAbs). For operands
// beyond the L1 cache the loop also prefetches 2 KiB ahead, which keeps it
// at the read bandwidth of the outer caches; within L1 the prefetches would
// only take load slots.
template <bool kPrefetch>
SIMULATION_BASE_AVX2 inline void maxAbsSteps(const double* x, std::size_t n, std::size_t& i,
                                             __m256d& m0, __m256d& m1, __m256d& u) {
    const __m256d mask = signMask();
    for (; i + 16 <= n; i += 16) {
        if (kPrefetch) {
            common::prefetchAhead(x + i);
            common::prefetchAhead(x + i + 8);
        }
        const __m256d v0 = _mm256_and_pd(_mm256_loadu_pd(x + i), mask);
        const __m256d v1 = _mm256_and_pd(_mm256_loadu_pd(x + i + 4), mask);
        const __m256d v2 = _mm256_and_pd(_mm256_loadu_pd(x + i + 8), mask);
        const __m256d v3 = _mm256_and_pd(_mm256_loadu_pd(x + i + 12), mask);
        const __m256d a = _mm256_max_pd(v0, v1);  // a NaN where v1 is
        const __m256d b = _mm256_max_pd(v2, v3);  // b NaN where v3 is
        u = _mm256_or_pd(u, _mm256_or_pd(_mm256_cmp_pd(v0, a, _CMP_UNORD_Q),
                                         _mm256_cmp_pd(v2, b, _CMP_UNORD_Q)));
        m0 = _mm256_max_pd(a, m0);
        m1 = _mm256_max_pd(b, m1);
    }
}

// The largest |x[i]| with a NaN flag (see baseline::maxAbs).
SIMULATION_BASE_AVX2 inline double maxAbs(const double* x, std::size_t n, bool& nan) {
    const __m256d mask = signMask();
    __m256d m0 = _mm256_setzero_pd();
    __m256d m1 = _mm256_setzero_pd();
    __m256d u = _mm256_setzero_pd();
    std::size_t i = 0;
    if (n > 4096) {
        maxAbsSteps<true>(x, n, i, m0, m1, u);
    } else {
        maxAbsSteps<false>(x, n, i, m0, m1, u);
    }
    for (; i + 4 <= n; i += 4) {  // whole vectors of the tail
        const __m256d v = _mm256_and_pd(_mm256_loadu_pd(x + i), mask);
        m0 = _mm256_max_pd(v, m0);
        u = _mm256_or_pd(u, _mm256_cmp_pd(v, v, _CMP_UNORD_Q));
    }
    const __m256d m4 = _mm256_max_pd(m0, m1);
    __m128d mm = _mm_max_pd(_mm256_extractf128_pd(m4, 1), _mm256_castpd256_pd128(m4));
    __m128d uu = _mm_or_pd(_mm256_extractf128_pd(u, 1), _mm256_castpd256_pd128(u));
    mm = _mm_max_sd(_mm_unpackhi_pd(mm, mm), mm);
    uu = _mm_or_pd(_mm_unpackhi_pd(uu, uu), uu);
    const __m128d mask1 = _mm256_castpd256_pd128(mask);
    for (; i < n; ++i) {
        const __m128d v = _mm_and_pd(_mm_load_sd(x + i), mask1);
        mm = _mm_max_sd(v, mm);
        uu = _mm_or_pd(uu, _mm_cmpunord_sd(v, v));
    }
    nan = (_mm_movemask_pd(uu) & 1) != 0;
    return _mm_cvtsd_f64(mm);
}

// m = +0.0; for each i: v = |x[i]|; unless m > v, m = v. Returns m.
SIMULATION_BASE_AVX2 inline double normInf(const double* x, std::size_t n) {
    bool nan = false;
    const double m = maxAbs(x, n, nan);
    if (!nan) return m;
    const std::size_t last = common::lastNaN(x, n);
    if (last == n - 1) return std::fabs(x[last]);
    return maxAbs(x + last + 1, n - last - 1, nan);  // NaN-free: the plain maximum
}

#undef SIMULATION_BASE_AVX2

}  // namespace avx2

}  // namespace simulation_base::kernels

#endif  // SIMULATION_BASE_SRC_DENSE_KERNELS_IMPL_HPP
