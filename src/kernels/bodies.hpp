// SPDX-License-Identifier: Apache-2.0
// The dense kernels on raw storage, each written once for any vector width.
//
// Private to the library, included by paths.cpp alone, which instantiates
// every body once per instruction-set path; the dispatch table (dispatch.cpp)
// picks one path per kernel for the running CPU, and the test suite, the
// benchmarks and the fuzz target run every path against the sequential
// definitions directly.
//
// Each kernel is written once, in namespace body, as a template over a
// compiler vector type (GCC and Clang vector extensions), so the same source
// becomes SSE2, AVX2 or AVX-512 on x86-64, NEON on aarch64 and VSX on
// ppc64le. Where the target has no vector unit (riscv64's baseline, s390x
// below z13, Debian's default), the compiler splits the vectors into scalar
// operations with the same bits.
//
// Every operation is one IEEE operation that the sequential definition
// names, lane by lane: a quotient, a rounded product then a rounded sum
// (the library is built with -ffp-contract=off), a compare and a select for
// the maximum, never a max instruction (their NaN and signed-zero rules
// differ between CPUs; on x86-64 the compiler may pick MAXPD, and on POWER9
// XSMAXCDP, whose definitions are exactly this compare and select). Sign bits work on the
// bits, and so does every NaN test but one: the infinity norm's vector loop
// finds NaNs with an ordered compare (see maxAbsPair), which needs the IEEE
// semantics that cmake/compile-options.cmake restores after any user flags.
// x and y may be the same array: each element is read before it is written
// and no result depends on another element.
#ifndef SIMULATION_BASE_SRC_KERNELS_BODIES_HPP
#define SIMULATION_BASE_SRC_KERNELS_BODIES_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "bits.hpp"
#include "ieee_mode.hpp"
#include "kernels/list.hpp"

// The kernel bodies are inlined into each path's function, so each path
// compiles them for its own instruction set.
#define SIMULATION_BASE_KERNEL inline __attribute__((always_inline))

// Clang on POWER warns that the type of a vector comparison will change; the
// kernels use a comparison only as the condition of a select, which both
// types serve alike.
#if defined(__clang__) && defined(__ALTIVEC__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-altivec-src-compat"
#endif

namespace simulation_base::kernels {

// --- Scalars and vectors. ---

constexpr std::uint64_t kMagnitudeMask = 0x7FFFFFFFFFFFFFFF;  // all but the sign bit
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000;

using bitwise::bitsOf;
using bitwise::fromBits;

// |v| by clearing bit 63: the NaN payload is kept.
SIMULATION_BASE_KERNEL double magnitude(double v) { return fromBits(bitsOf(v) & kMagnitudeMask); }

// By the bits, so that no compiler assumption about NaNs can remove the test.
SIMULATION_BASE_KERNEL bool isNaN(double v) { return (bitsOf(v) & kMagnitudeMask) > kInfinityBits; }

typedef double Double2 __attribute__((vector_size(16)));
typedef std::uint64_t Bits2 __attribute__((vector_size(16)));
#if SIMULATION_BASE_KERNELS_X86_64
typedef double Double4 __attribute__((vector_size(32)));
typedef std::uint64_t Bits4 __attribute__((vector_size(32)));
typedef double Double8 __attribute__((vector_size(64)));
typedef std::uint64_t Bits8 __attribute__((vector_size(64)));
#endif

// The lanes of vector type R, and the unsigned integer vector of the same
// shape that holds their bits (unsigned: its additions wrap).
template <class R>
constexpr std::size_t kLanes = sizeof(R) / sizeof(double);
template <class R>
struct BitsVector;
template <>
struct BitsVector<Double2> {
    using type = Bits2;
};
#if SIMULATION_BASE_KERNELS_X86_64
template <>
struct BitsVector<Double4> {
    using type = Bits4;
};
template <>
struct BitsVector<Double8> {
    using type = Bits8;
};
#endif
template <class R>
using BitsOf = typename BitsVector<R>::type;

// Unaligned loads and stores through memcpy: one vector move each. Vectors
// go by reference, so no function passes one in a register whose ABI
// depends on the instruction set.
template <class V>
SIMULATION_BASE_KERNEL void load(V& v, const double* p) {
    std::memcpy(&v, p, sizeof v);
}
template <class V>
SIMULATION_BASE_KERNEL void store(double* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// Every lane of r set to v, bits and all (v + R() would turn -0.0 into +0.0).
template <class R, class T>
SIMULATION_BASE_KERNEL void broadcast(R& r, T v) {
    if constexpr (std::is_same_v<R, T>) {
        r = v;
    } else {
        for (std::size_t k = 0; k < sizeof(R) / sizeof(T); ++k) r[k] = v;
    }
}

// Asks for the cache line kBytes past p. A prefetch never faults, past the
// end of an array included, and changes no result.
template <std::uintptr_t kBytes>
SIMULATION_BASE_KERNEL void prefetchAhead(const double* p) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + kBytes));
}

// The kernels with one version for every instruction set (paths.cpp,
// namespace common): the reductions whose cost is a chain of dependent
// operations, and the element-wise call of the C library's pow.
namespace body {

// x[i] = pow(x[i], p), i = 0 .. n - 1. pow has special cases (signed zeros,
// negative bases, infinities) that no shortcut reproduces, so every element
// goes through it.
SIMULATION_BASE_KERNEL void power(double* x, std::size_t n, double p) {
    for (std::size_t i = 0; i < n; ++i) x[i] = std::pow(x[i], p);
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order; returns s.
// Four elements per step: the products are independent and computed ahead,
// the additions into the one accumulator stay in index order, so the loop
// runs at one add latency per element. That leaves the memory system idle
// long enough that, for vectors far larger than the caches, the hardware
// prefetchers alone fall behind; prefetching both operands 4 KiB ahead keeps
// the loads off the chain: at 10^7 elements 2 KiB ahead arrives too late,
// and 8 KiB gains nothing over 4 (bench_dense_kernels, dvdot at 10^7 against
// limit/add_latency). Short operands (kPrefetch false) are in cache already.
template <bool kPrefetch = true>
SIMULATION_BASE_KERNEL double dot(const double* x, const double* y, std::size_t n) {
    double s = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        if (kPrefetch) {
            prefetchAhead<4096>(x + i);
            prefetchAhead<4096>(y + i);
        }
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
SIMULATION_BASE_KERNEL std::size_t lastNaN(const double* x, std::size_t n) {
    std::size_t last = n - 1;
    while (!isNaN(x[last])) --last;
    return last;
}

// --- The kernels with paths, once, for any vector type R. ---
// Each has the same shape: a main loop over whole vectors (four per step
// where the kernel is bound by memory), then the remaining whole vectors,
// then the last elements one by one.

constexpr std::size_t kUnroll = 4;

// One vector of the quotients at offset p. Division is bound by the
// divider in cache and by memory beyond it; the main loops run kUnroll of
// these per step, so that the loads of the next step are under way while
// the divider works (bench_dense_kernels, dvdiv at 10^5 against its triad
// limit).
template <class R>
SIMULATION_BASE_KERNEL void divideStep(const double* px, double* py) {
    R a, b;
    load(a, px);
    load(b, py);
    store(py, R(a / b));
}

template <class R>
SIMULATION_BASE_KERNEL void invertStep(const R& one, double* p) {
    R a;
    load(a, p);
    store(p, R(one / a));
}

// y[i] = x[i] / y[i], i = 0 .. n - 1
template <class R>
SIMULATION_BASE_KERNEL void divide(const double* x, double* y, std::size_t n) {
    constexpr std::size_t w = kLanes<R>;
    std::size_t i = 0;
    for (; i + kUnroll * w <= n; i += kUnroll * w) {
        for (std::size_t k = 0; k < kUnroll; ++k) divideStep<R>(x + i + k * w, y + i + k * w);
    }
    for (; i + w <= n; i += w) divideStep<R>(x + i, y + i);
    for (; i < n; ++i) y[i] = x[i] / y[i];
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
template <class R>
SIMULATION_BASE_KERNEL void invert(double* x, std::size_t n) {
    constexpr std::size_t w = kLanes<R>;
    R one;
    broadcast(one, 1.0);
    std::size_t i = 0;
    for (; i + kUnroll * w <= n; i += kUnroll * w) {
        for (std::size_t k = 0; k < kUnroll; ++k) invertStep(one, x + i + k * w);
    }
    for (; i + w <= n; i += w) invertStep(one, x + i);
    for (; i < n; ++i) x[i] = 1.0 / x[i];
}

// One vector of each element-wise kernel at offset p: loads, the operation,
// the store. The main loops below run kUnroll of these per step.
template <class R>
SIMULATION_BASE_KERNEL void absoluteStep(double* p, const BitsOf<R>& mask) {
    BitsOf<R> v;
    load(v, p);
    store(p, BitsOf<R>(v & mask));
}

template <class R>
SIMULATION_BASE_KERNEL void maximumStep(const double* px, double* py) {
    R a, b;
    load(a, px);
    load(b, py);
    store(py, R(a > b ? a : b));
}

template <class R>
SIMULATION_BASE_KERNEL void axpyStep(const R& a, const double* px, double* py) {
    R p, s;
    load(p, px);
    load(s, py);
    p = a * p;
    store(py, R(p + s));
}

// x[i] = x[i] with bit 63 cleared, i = 0 .. n - 1
template <class R>
SIMULATION_BASE_KERNEL void absolute(double* x, std::size_t n) {
    constexpr std::size_t w = kLanes<R>;
    BitsOf<R> mask;
    broadcast(mask, kMagnitudeMask);
    std::size_t i = 0;
    for (; i + kUnroll * w <= n; i += kUnroll * w) {
        for (std::size_t k = 0; k < kUnroll; ++k) absoluteStep<R>(x + i + k * w, mask);
    }
    for (; i + w <= n; i += w) absoluteStep<R>(x + i, mask);
    for (; i < n; ++i) x[i] = magnitude(x[i]);
}

// y[i] = x[i] if x[i] > y[i], else y[i], i = 0 .. n - 1: a NaN on either
// side keeps y[i], and so does +0 over -0.
template <class R>
SIMULATION_BASE_KERNEL void maximum(const double* x, double* y, std::size_t n) {
    constexpr std::size_t w = kLanes<R>;
    std::size_t i = 0;
    for (; i + kUnroll * w <= n; i += kUnroll * w) {
        for (std::size_t k = 0; k < kUnroll; ++k) maximumStep<R>(x + i + k * w, y + i + k * w);
    }
    for (; i + w <= n; i += w) maximumStep<R>(x + i, y + i);
    for (; i < n; ++i) y[i] = x[i] > y[i] ? x[i] : y[i];
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1; the product rounded, then the sum
template <class R>
SIMULATION_BASE_KERNEL void axpy(double a, const double* x, double* y, std::size_t n) {
    constexpr std::size_t w = kLanes<R>;
    R av;
    broadcast(av, a);
    std::size_t i = 0;
    for (; i + kUnroll * w <= n; i += kUnroll * w) {
        for (std::size_t k = 0; k < kUnroll; ++k) axpyStep(av, x + i + k * w, y + i + k * w);
    }
    for (; i + w <= n; i += w) axpyStep(av, x + i, y + i);
    for (; i < n; ++i) y[i] = a * x[i] + y[i];
}

// The running state of maxAbs: per-lane maxima of |x| and the NaN test.
template <class R>
struct MaxAbsState {
    R m[kUnroll / 2];   // the largest |x| seen in each lane, NaNs left out
    BitsOf<R> ordered;  // all ones in a lane that has seen no NaN
};

// |x| of one vector as bits and as doubles: the sign bits cleared.
template <class R>
SIMULATION_BASE_KERNEL void loadMagnitude(R& v, const double* p) {
    using B = BitsOf<R>;
    B mask;
    broadcast(mask, kMagnitudeMask);
    B b;
    load(b, p);
    b &= mask;
    std::memcpy(&v, &b, sizeof v);
}

// Two vectors at p: a = the larger |x| of each lane pair, by compare and
// select, so a is the second one's where either is a NaN; then v0 <= a holds
// in a lane exactly when neither is a NaN (for two numbers a is the larger,
// and every comparison with a NaN fails). m takes the larger of a and m.
// Three operations a vector besides the loads, as few as a NaN-aware maximum
// takes; the compares are the ordered ones of the sequential definition, so
// they raise a flag (invalid) only where it does, on a NaN.
template <class R>
SIMULATION_BASE_KERNEL void maxAbsPair(const double* p, R& m, BitsOf<R>& ordered) {
    R v0, v1;
    loadMagnitude(v0, p);
    loadMagnitude(v1, p + kLanes<R>);
    const R a = v0 > v1 ? v0 : v1;
    const auto noNaN = v0 <= a;
    BitsOf<R> mask;
    std::memcpy(&mask, &noNaN, sizeof mask);
    ordered &= mask;
    m = a > m ? a : m;  // a NaN never enters m
}

// The main loop of maxAbs over elements i, i + kUnroll * w, ... For operands
// beyond the L1 cache the loop also prefetches 2 KiB ahead, which keeps it
// at the read bandwidth of the outer caches; within L1 the prefetches would
// only take load slots.
template <class R, bool kPrefetch>
SIMULATION_BASE_KERNEL void maxAbsSteps(const double* x, std::size_t n, std::size_t& i,
                                        MaxAbsState<R>& state) {
    constexpr std::size_t w = kLanes<R>;
    for (; i + kUnroll * w <= n; i += kUnroll * w) {
        if (kPrefetch) {
            for (std::size_t k = 0; k < kUnroll * w; k += 8) prefetchAhead<2048>(x + i + k);
        }
        for (std::size_t k = 0; k < kUnroll / 2; ++k) {
            maxAbsPair(x + i + 2 * k * w, state.m[k], state.ordered);
        }
    }
}

// The largest |x[i]|, i = 0 .. n - 1, starting from +0.0, with `nan` set when
// some x[i] is a NaN (the maximum is then of no use). Without NaNs every
// |x[i]| is +0.0 or larger and the largest one is a single bit pattern, so any
// order of comparisons gives the sequential result.
template <class R>
SIMULATION_BASE_KERNEL double maxAbs(const double* x, std::size_t n, bool& nan) {
    using B = BitsOf<R>;
    constexpr std::size_t w = kLanes<R>;
    MaxAbsState<R> state{};  // the maxima start at +0.0
    broadcast(state.ordered, ~std::uint64_t{0});
    std::size_t i = 0;
    if (n > 4096) {
        maxAbsSteps<R, true>(x, n, i, state);
    } else {
        maxAbsSteps<R, false>(x, n, i, state);
    }
    // The rest by the bits: for doubles with the sign cleared the order of
    // their bits is the order of their values, with the NaNs above +inf. So
    // the largest bits are the largest |x| when no NaN was seen, and above
    // +inf when one was.
    B largest = B();
    for (std::size_t k = 0; k < kUnroll / 2; ++k) {
        B b;
        std::memcpy(&b, &state.m[k], sizeof b);
        largest = b > largest ? b : largest;
    }
    for (; i + w <= n; i += w) {
        B b;
        R v;
        loadMagnitude(v, x + i);
        std::memcpy(&b, &v, sizeof b);
        largest = b > largest ? b : largest;
    }
    std::uint64_t m = 0;
    std::uint64_t ordered = ~std::uint64_t{0};
    for (std::size_t k = 0; k < w; ++k) {
        m = largest[k] > m ? largest[k] : m;
        ordered &= state.ordered[k];
    }
    for (; i < n; ++i) {
        const std::uint64_t b = bitsOf(x[i]) & kMagnitudeMask;
        m = b > m ? b : m;
    }
    nan = ordered != ~std::uint64_t{0} || m > kInfinityBits;
    return fromBits(m);
}

// The definition's comparison m > v of a NaN v: the same C comparison, so
// that it raises what the definition raises (invalid, or the trap where the
// caller unmasked it). The norm's own passes find NaNs by their bits or in
// vector compares, which need not raise it.
SIMULATION_BASE_KERNEL void compareAsDefined(double nan) {
    double m = 0.0;
    __asm__ __volatile__("" : "+m"(m), "+m"(nan));  // neither value known here
    const bool greater = m > nan;
    __asm__ __volatile__("" : : "r"(greater));  // the comparison is kept
}

// m = +0.0; for each i: v = |x[i]|; unless m > v, m = v. Returns m.
template <class R>
SIMULATION_BASE_KERNEL double normInf(const double* x, std::size_t n) {
    bool nan = false;
    const double m = maxAbs<R>(x, n, nan);
    if (!nan) return m;
    const std::size_t last = lastNaN(x, n);
    compareAsDefined(x[last]);
    if (last == n - 1) return magnitude(x[last]);
    return maxAbs<R>(x + last + 1, n - last - 1, nan);  // NaN-free: the plain maximum
}

// --- Short calls in the caller's floating-point mode. ---
// Where a call's operands show by their bits that no floating-point mode can
// change its result (ieee_mode.hpp: the ranges, and why), the call can run
// in the caller's mode as it is, without the mode register, whose read costs
// more than a short call's work (bench_short_calls). The screened kernels
// below look at every operand first, a few vector operations per vector of
// them, and do the kernel's work only where all lie in range; otherwise they
// write nothing and hand the call on to the entry point's kernel in IEEE
// mode.
//
// They cover n elements in chunks: whole vectors of the path's width from
// the start, then at most one vector of half the width, one of a quarter,
// and so on down to one element, each chunk one load or store (an operand
// shorter than a vector starts at the widest vector it fills). The looks and
// the element-wise work use the same chunks, so a load meets the store of
// one chunk, never parts of two, and the store buffer forwards it when one
// short call follows another on the same vector (a vector load of elements
// written by narrower stores waits for them to reach the cache).

namespace screen {

// The vector type of half as many lanes (one lane: the scalar), for the
// chunks that follow the whole vectors.
template <class V>
struct Narrower;
template <>
struct Narrower<Double2> {
    using type = double;
};
template <>
struct Narrower<Bits2> {
    using type = std::uint64_t;
};
#if SIMULATION_BASE_KERNELS_X86_64
template <>
struct Narrower<Double4> {
    using type = Double2;
};
template <>
struct Narrower<Bits4> {
    using type = Bits2;
};
template <>
struct Narrower<Double8> {
    using type = Double4;
};
template <>
struct Narrower<Bits8> {
    using type = Bits4;
};
#endif

// step.apply<V>(i) for each chunk of elements i .. n - 1, V a vector of
// R's width or narrower (the scalar for one element); kWhole where the
// chunks of R's width are not yet done (after them, fewer than R's width
// remain, so each narrower width takes one chunk at most).
template <class R, bool kWhole, class Step>
SIMULATION_BASE_KERNEL void forChunks(std::size_t i, std::size_t n, const Step& step) {
    constexpr std::size_t w = kLanes<R>;
    if constexpr (kWhole) {
        for (; i + w <= n; i += w) step.template apply<R>(i);
    } else if (i + w <= n) {
        step.template apply<R>(i);
        i += w;
    }
    if constexpr (w > 1) forChunks<typename Narrower<R>::type, false>(i, n, step);
}

// The same over elements 0 .. n - 1, from the widest vector of R's width or
// narrower that n fills at least once.
template <class R, class Step>
SIMULATION_BASE_KERNEL void forChunks(std::size_t n, const Step& step) {
    if constexpr ((kLanes<R>) > 1) {
        if (n < kLanes<R>) return forChunks<typename Narrower<R>::type>(n, step);
    }
    forChunks<R, true>(0, n, step);
}

// The fold by fold(folded, v) of `folded` and of the lanes that
// visit.apply(v, i) gives for each chunk of elements i .. n - 1, down to one
// lane: the lanes of a vector are folded in halves, each half into the
// other, before the chunks of the narrower vectors. The folds used here (or,
// the maximum) start from 0.
template <class B, bool kWhole, class Visit, class Fold>
SIMULATION_BASE_KERNEL std::uint64_t foldChunks(const B& carried, std::size_t i, std::size_t n,
                                                const Visit& visit, const Fold& fold) {
    constexpr std::size_t w = kLanes<B>;
    B folded = carried;
    if constexpr (kWhole) {
        for (; i + w <= n; i += w) {
            B v;
            visit.apply(v, i);
            fold(folded, v);
        }
    } else if (i + w <= n) {
        B v;
        visit.apply(v, i);
        fold(folded, v);
        i += w;
    }
    if constexpr (w == 1) {
        return folded;
    } else {
        typename Narrower<B>::type low, high;
        std::memcpy(&low, &folded, sizeof low);
        std::memcpy(&high, reinterpret_cast<const unsigned char*>(&folded) + sizeof low,
                    sizeof high);
        fold(low, high);
        return foldChunks<decltype(low), false>(low, i, n, visit, fold);
    }
}

// The same over elements 0 .. n - 1, starting from 0 with the widest vector
// of B's width or narrower that n fills at least once, so that an operand
// shorter than a vector pays no folds of lanes that hold nothing.
template <class B, class Visit, class Fold>
SIMULATION_BASE_KERNEL std::uint64_t foldChunks(std::size_t n, const Visit& visit,
                                                const Fold& fold) {
    if constexpr ((kLanes<B>) > 1) {
        if (n < kLanes<B>) return foldChunks<typename Narrower<B>::type>(n, visit, fold);
    }
    return foldChunks<B, true>(B(), 0, n, visit, fold);
}

struct Or {
    template <class T>
    SIMULATION_BASE_KERNEL void operator()(T& folded, const T& v) const {
        folded |= v;
    }
};

struct Maximum {
    template <class T>
    SIMULATION_BASE_KERNEL void operator()(T& folded, const T& v) const {
        folded = v > folded ? v : folded;
    }
};

// The flags of detail::flagOutside: x's in XRange and, for two operands,
// y's in YRange.
template <class XRange, class YRange = void>
struct Flags {
    const double* x;
    const double* y;
    template <class B>
    SIMULATION_BASE_KERNEL void apply(B& flags, std::size_t i) const {
        flags = B();
        B b;
        load(b, x + i);
        detail::flagOutside<XRange>(flags, b);
        if constexpr (!std::is_void_v<YRange>) {
            load(b, y + i);
            detail::flagOutside<YRange>(flags, b);
        }
    }
};

// The bits of |x|: for doubles with the sign cleared the order of the bits
// is the order of the values, the NaNs above +inf.
struct MagnitudeBits {
    const double* x;
    template <class B>
    SIMULATION_BASE_KERNEL void apply(B& m, std::size_t i) const {
        load(m, x + i);
        m = m & kMagnitudeMask;
    }
};

// Whether some x[i], i < n, lies outside Range (and is not ±0), in chunks
// of R's width.
template <class Range, class R>
SIMULATION_BASE_KERNEL bool outside(const double* x, std::size_t n) {
    return (foldChunks<BitsOf<R>>(n, Flags<Range>{x, nullptr}, Or{}) >> 63) != 0;
}

// The same for two operands at once: x[i] outside XRange or y[i] outside
// YRange.
template <class XRange, class YRange, class R>
SIMULATION_BASE_KERNEL bool outsideEither(const double* x, const double* y, std::size_t n) {
    return (foldChunks<BitsOf<R>>(n, Flags<XRange, YRange>{x, y}, Or{}) >> 63) != 0;
}

// The element-wise kernels' steps (above) on one chunk.
struct DivideChunk {
    const double* x;
    double* y;
    template <class V>
    SIMULATION_BASE_KERNEL void apply(std::size_t i) const {
        divideStep<V>(x + i, y + i);
    }
};

struct InvertChunk {
    double* x;
    template <class V>
    SIMULATION_BASE_KERNEL void apply(std::size_t i) const {
        V one;
        broadcast(one, 1.0);
        invertStep(one, x + i);
    }
};

struct MaximumChunk {
    const double* x;
    double* y;
    template <class V>
    SIMULATION_BASE_KERNEL void apply(std::size_t i) const {
        maximumStep<V>(x + i, y + i);
    }
};

// Every lane of v set to a, bits and all, by an integer splat: a vector
// built element by element from a runtime value can become a register
// move that valgrind cannot decode (vmovq, opcode D6).
template <class V>
SIMULATION_BASE_KERNEL void splat(V& v, double a) {
    if constexpr (std::is_same_v<V, double>) {
        v = a;
    } else {
        const BitsOf<V> b = BitsOf<V>() | bitsOf(a);
        std::memcpy(&v, &b, sizeof v);
    }
}

struct AxpyChunk {
    double a;
    const double* x;
    double* y;
    template <class V>
    SIMULATION_BASE_KERNEL void apply(std::size_t i) const {
        V av;
        splat(av, a);
        axpyStep(av, x + i, y + i);
    }
};

}  // namespace screen

using detail::Compared;
using detail::Divisor;
using detail::Multiplied;

// Each does its kernel's work in the caller's mode where every operand lies
// in the range that the kernel's reasoning needs (ieee_mode.hpp); otherwise
// it writes nothing and returns otherwise(its arguments) (list.hpp), which
// the compiler makes a tail call: no register to save on either way. The
// work is the kernel's own steps, lane by lane the same operations, on the
// chunks.

template <class R>
SIMULATION_BASE_KERNEL void screenedDivide(const double* x, double* y, std::size_t n,
                                           otherwise::Pair otherwise) {
    if (screen::outsideEither<Multiplied, Divisor, R>(x, y, n)) return otherwise(x, y, n);
    screen::forChunks<R>(n, screen::DivideChunk{x, y});
}

template <class R>
SIMULATION_BASE_KERNEL void screenedInvert(double* x, std::size_t n, otherwise::InPlace otherwise) {
    if (screen::outside<Divisor, R>(x, n)) return otherwise(x, n);
    screen::forChunks<R>(n, screen::InvertChunk{x});
}

template <class R>
SIMULATION_BASE_KERNEL void screenedMaximum(const double* x, double* y, std::size_t n,
                                            otherwise::Pair otherwise) {
    if (screen::outsideEither<Compared, Compared, R>(x, y, n)) return otherwise(x, y, n);
    screen::forChunks<R>(n, screen::MaximumChunk{x, y});
}

template <class R>
SIMULATION_BASE_KERNEL void screenedAxpy(double a, const double* x, double* y, std::size_t n,
                                         otherwise::Axpy otherwise) {
    std::uint64_t flags = 0;
    detail::flagOutside<Multiplied>(flags, bitsOf(a));
    if ((flags >> 63) != 0 || screen::outsideEither<Multiplied, Multiplied, R>(x, y, n)) {
        return otherwise(a, x, y, n);
    }
    screen::forChunks<R>(n, screen::AxpyChunk{a, x, y});
}

// The dot product in index order (x may be y, screened once then). The
// screen comes first and the sum only where it passes, never both in one
// pass: a sum of operands outside the range, computed in the caller's mode
// and then dropped, could still raise what the definition does not (with
// DAZ, a subnormal times an infinity is invalid), or trap on it.
template <class R>
SIMULATION_BASE_KERNEL double screenedDot(const double* x, const double* y, std::size_t n,
                                          otherwise::Dot otherwise) {
    const bool out = x == y ? screen::outside<Multiplied, R>(x, n)
                            : screen::outsideEither<Multiplied, Multiplied, R>(x, y, n);
    if (out) return otherwise(x, y, n);
    return dot<false>(x, y, n);
}

// sqrt(x . x): of a screened sum of squares, +0, +inf or at least 2^-904,
// the square root is the same in every mode too.
template <class R>
SIMULATION_BASE_KERNEL double screenedNorm2(const double* x, std::size_t n,
                                            otherwise::Norm otherwise) {
    if (screen::outside<Multiplied, R>(x, n)) return otherwise(x, n);
    return std::sqrt(dot<false>(x, x, n));
}

// The infinity norm by the bits alone: the largest bits of |x[i]| are the
// sequential result where no x[i] is a NaN, and integer work is the same in
// every mode, so nothing needs screening but the NaNs, whose comparison
// raises invalid in the definition: with one, otherwise(x, n).
// On x86-64's portable path, whose SSE2 has no 64-bit comparison, the
// maximum of the bits would take many operations a lane: there the screen
// of the compared operands, then the kernel.
template <class R>
SIMULATION_BASE_KERNEL double screenedNormInf(const double* x, std::size_t n,
                                              otherwise::Norm otherwise) {
#if SIMULATION_BASE_KERNELS_X86_64
    if constexpr (std::is_same_v<R, Double2>) {
        if (screen::outside<Compared, R>(x, n)) return otherwise(x, n);
        return normInf<R>(x, n);
    }
#endif
    const std::uint64_t m =
        screen::foldChunks<BitsOf<R>>(n, screen::MagnitudeBits{x}, screen::Maximum{});
    if (m > kInfinityBits) return otherwise(x, n);
    return fromBits(m);
}

}  // namespace body

}  // namespace simulation_base::kernels

#if defined(__clang__) && defined(__ALTIVEC__)
#pragma clang diagnostic pop
#endif

#undef SIMULATION_BASE_KERNEL

#endif  // SIMULATION_BASE_SRC_KERNELS_BODIES_HPP
