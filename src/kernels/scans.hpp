// SPDX-License-Identifier: Apache-2.0
// The flat scans of the validating constructors' fast paths, written once.
//
// Private to the library. Valid input is the common case, so SparsityPattern
// and Tspan first check every rule at once with these scans; only when one
// answers "some rule fails" does the ordered pass run, to name the first
// fault. Each scan's inner loop has no early exit and no branch on the data.
// Every scan is instantiated once per path (paths.cpp) with the path's
// vector type: the pattern scans are plain loops that the compiler
// vectorises for the path's instruction set, and Tspan's is written in
// vectors of that type. The baseline x86-64 target has no 64-bit vector
// comparison and AVX2 has one, which is why the scans have paths.
#ifndef SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
#define SIMULATION_BASE_SRC_KERNELS_SCANS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/list.hpp"

namespace simulation_base::kernels::scan {

#define SIMULATION_BASE_SCAN inline __attribute__((always_inline))

// Whether jc[c + 1] < jc[c] for any c = 0 .. n - 1: not 0 when so.
// (Vector, the path's vector type, is unused by the plain loops.)
template <class /*Vector*/>
SIMULATION_BASE_SCAN std::uint64_t anyDecreasing(const std::int64_t* jc, std::uint64_t n) {
    std::uint64_t decreasing = 0;
    for (std::uint64_t c = 0; c < n; ++c) {
        decreasing |= static_cast<std::uint64_t>(jc[c + 1] < jc[c]);
    }
    return decreasing;
}

// One pass over ir[0 .. nnz - 1]: the rows out of range and the descents
// (RowScan, list.hpp). One unsigned comparison is both range tests: a
// negative row wraps to 2^63 or more, which is not below m.
// REQUIRES: nnz >= 1 and m < 2^63.
template <class /*Vector*/>
SIMULATION_BASE_SCAN RowScan scanRows(const std::int64_t* ir, std::uint64_t nnz, std::uint64_t m) {
    std::uint64_t outOfRange = static_cast<std::uint64_t>(ir[0]) >= m;
    std::uint64_t descents = 0;
    for (std::uint64_t k = 1; k < nnz; ++k) {
        outOfRange |= static_cast<std::uint64_t>(static_cast<std::uint64_t>(ir[k]) >= m);
        descents += static_cast<std::uint64_t>(ir[k] <= ir[k - 1]);
    }
    return RowScan{outOfRange, descents};
}

// The descents at column starts. A position p = jc[c] in 1 .. nnz - 1 that
// differs from jc[c - 1] is the first position of a non-empty column,
// counted once however many empty columns share it; other columns look at
// position 1 and count nothing. REQUIRES: nnz >= 2, jc non-decreasing.
template <class /*Vector*/>
SIMULATION_BASE_SCAN std::uint64_t descentsAtStarts(const std::int64_t* ir, const std::int64_t* jc,
                                                    std::uint64_t n, std::uint64_t nnz) {
    std::uint64_t count = 0;
    for (std::uint64_t c = 1; c < n; ++c) {
        const auto p = static_cast<std::uint64_t>(jc[c]);
        const std::uint64_t starts =
            static_cast<std::uint64_t>(p != static_cast<std::uint64_t>(jc[c - 1])) &
            static_cast<std::uint64_t>(p < nnz);
        const std::uint64_t q = 1 + (p - 1) * starts;  // p, or 1 when not a start
        count += starts & static_cast<std::uint64_t>(ir[q] <= ir[q - 1]);
    }
    return count;
}

// --- Tspan's scan. ---
//
// The points are compared as integers, by an order key of their bits:
// with m the bits of |x| (the sign bit cleared), key(x) = m when the sign
// bit of x is clear and -m when it is set. For every x and y that are not
// NaNs, x < y exactly when key(x) < key(y), and x == y exactly when
// key(x) == key(y):
//   - IEEE 754 lays a double out as sign, biased exponent, significand,
//     with the exponent above the significand and subnormals below the
//     normal numbers (exponent 0), so on the values of one sign clear of
//     NaNs (0 .. +inf) m grows exactly when |x| does: the unsigned order of
//     m is the order of |x|, ±0 (m = 0) first and inf (m = 0x7FF0...0) last.
//   - Negating the magnitude of the negative values then orders them below
//     the positive ones and reverses their order, as their values do.
//   - +0.0 and -0.0 both have m = 0 and so the one key 0, as they are equal.
//   - m is below 2^63, so -m never overflows: key(x) lies in -m(inf) ..
//     m(inf) for every x that is not a NaN, and outside it for every NaN.
// So the scan tests the rule with integer comparisons, which no
// floating-point mode can change (denormals-are-zero does not make 5e-324
// equal to 0 here), which raise no flag and trap on no NaN, and which run
// with no read of the mode register. The 64-bit vector comparisons of the
// AVX2 and AVX-512 paths, and of NEON and VSX, are single instructions;
// the baseline x86-64 target has none, which stepsRise writes out.

constexpr std::uint64_t kMagnitudeBits = 0x7FFFFFFFFFFFFFFF;  // all but the sign bit
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000;

// key(x) from the bits b of x, for a scalar or a vector of 64-bit lanes:
// sign is all ones where the sign bit is set, and (m ^ sign) - sign is m or
// its two's complement -m. Unsigned, so that the arithmetic wraps by
// definition; the caller compares the keys as signed numbers. (Vectors go
// by reference, as in bodies.hpp, so that no function passes one in a
// register whose ABI depends on the instruction set.)
template <class Bits>
SIMULATION_BASE_SCAN void orderKey(Bits& key, const Bits& b) {
    const Bits sign = Bits{} - (b >> 63);
    key = ((b & kMagnitudeBits) ^ sign) - sign;
}

SIMULATION_BASE_SCAN std::int64_t orderKey(std::uint64_t b) {
    std::uint64_t key = 0;
    orderKey(key, b);
    return static_cast<std::int64_t>(key);
}

SIMULATION_BASE_SCAN std::uint64_t bitsAt(const double* p) {
    std::uint64_t b = 0;
    std::memcpy(&b, p, sizeof b);
    return b;
}

SIMULATION_BASE_SCAN bool isNaNBits(std::uint64_t b) {
    return (b & kMagnitudeBits) > kInfinityBits;
}

// Whether the step from t[i - 1] to t[i] holds in the direction kRising,
// by the keys: key(t[i - 1]) < key(t[i]) rising, > falling.
template <bool kRising>
SIMULATION_BASE_SCAN bool stepHolds(const double* t, std::size_t i) {
    const std::int64_t before = orderKey(bitsAt(t + i - 1));
    const std::int64_t after = orderKey(bitsAt(t + i));
    return kRising ? before < after : after < before;
}

// The signed 64-bit lanes of a path's vector (paths.cpp): unsigned for the
// arithmetic, signed for the comparisons.
template <std::size_t kBytes>
struct StepLanes;
template <>
struct StepLanes<16> {
    typedef std::uint64_t Bits __attribute__((vector_size(16)));
    typedef std::int64_t Keys __attribute__((vector_size(16)));
};
#if SIMULATION_BASE_KERNELS_X86_64
template <>
struct StepLanes<32> {
    typedef std::uint64_t Bits __attribute__((vector_size(32)));
    typedef std::int64_t Keys __attribute__((vector_size(32)));
};
template <>
struct StepLanes<64> {
    typedef std::uint64_t Bits __attribute__((vector_size(64)));
    typedef std::int64_t Keys __attribute__((vector_size(64)));
};
#endif

// The lanes one place on: the last lane of `before`, then every lane of
// `current` but its last. With the keys of t[i - L .. i - 1] in `before` and
// of t[i .. i + L - 1] in `current`, these are the keys of t[i - 1 ..
// i + L - 2], each step's point before, without a second load.
template <class Bits>
SIMULATION_BASE_SCAN void lanesBefore(Bits& lanes, const Bits& before, const Bits& current) {
    constexpr std::size_t kLanes = sizeof(Bits) / sizeof(std::uint64_t);
#if defined(__clang__) || __GNUC__ >= 12
    if constexpr (kLanes == 2) {
        lanes = __builtin_shufflevector(before, current, 1, 2);
    } else if constexpr (kLanes == 4) {
        lanes = __builtin_shufflevector(before, current, 3, 4, 5, 6);
    } else {
        lanes = __builtin_shufflevector(before, current, 7, 8, 9, 10, 11, 12, 13, 14);
    }
#else
    Bits order;
    for (std::size_t k = 0; k < kLanes; ++k) order[k] = kLanes - 1 + k;
    lanes = __builtin_shuffle(before, current, order);
#endif
}

// Sets the top bit of each lane of `fails` where `below` < `above` does not
// hold, as signed numbers. The baseline x86-64 target (SSE2) has no 64-bit
// comparison, and the compiler would split one into scalar comparisons, so
// there the sign of below - above, corrected where the subtraction
// overflows, gives `below < above` (Hacker's Delight, 2-12: the sign of the
// difference where the operands' signs agree, the sign of `below` where they
// differ), in six exact bit operations with the complement.
template <class Bits>
SIMULATION_BASE_SCAN void addNotBelow(Bits& fails, const Bits& below, const Bits& above) {
    using Keys = typename StepLanes<sizeof(Bits)>::Keys;
#if SIMULATION_BASE_KERNELS_X86_64 && !defined(__SSE4_2__)
    constexpr bool kWrittenOut = sizeof(Bits) == 16;
#else
    constexpr bool kWrittenOut = false;
#endif
    if constexpr (kWrittenOut) {
        const Bits difference = below - above;
        fails |= ~(difference ^ ((below ^ above) & (difference ^ below)));
    } else {
        Keys signedFails = Keys(fails);
        signedFails |= Keys(below) >= Keys(above);
        fails = Bits(signedFails);
    }
}

// The steps 1 .. n - 1 of t in the direction kRising, the copy made as they
// are read. Whole vectors of L points from t + L on, each step's point
// before taken from the vector before (lanesBefore); the first L - 1 steps
// and the last ones one at a time. No branch on the data and no early exit:
// every point is copied whatever the outcome.
template <class Vector, bool kRising, bool kCopy>
SIMULATION_BASE_SCAN bool stepsRun(const double* t, double* copy, std::size_t n) {
    using Bits = typename StepLanes<sizeof(Vector)>::Bits;
    constexpr std::size_t kLanes = sizeof(Bits) / sizeof(std::uint64_t);
    std::uint64_t fails = 0;
    if (kCopy) copy[0] = t[0];
    std::size_t i = 1;
    if (n >= 2 * kLanes) {
        for (; i < kLanes; ++i) {
            if (kCopy) copy[i] = t[i];
            fails |= static_cast<std::uint64_t>(!stepHolds<kRising>(t, i));
        }
        Bits points, keys, before, previous;
        std::memcpy(&points, t, sizeof points);
        orderKey(before, points);
        Bits laneFails{};  // the top bit of a lane set once one of its steps fails
        for (; i + kLanes <= n; i += kLanes) {
            std::memcpy(&points, t + i, sizeof points);
            if (kCopy) std::memcpy(copy + i, &points, sizeof points);
            orderKey(keys, points);
            lanesBefore(previous, before, keys);
            if (kRising) {
                addNotBelow(laneFails, previous, keys);
            } else {
                addNotBelow(laneFails, keys, previous);
            }
            before = keys;
        }
        for (std::size_t k = 0; k < kLanes; ++k) fails |= laneFails[k] >> 63;
    }
    for (; i < n; ++i) {
        if (kCopy) copy[i] = t[i];
        fails |= static_cast<std::uint64_t>(!stepHolds<kRising>(t, i));
    }
    return fails == 0;
}

// Whether t[0 .. n - 1] holds no NaN and passes every test of Tspan's
// ordered loop; false sends the constructor to that loop, which names the
// fault. With `copy` not null the points are copied there, all of them
// whatever the outcome, in the same pass.
//
// With neither end a NaN, the direction of the ends by their keys is the
// ordered loop's d, and every step holds in the loop exactly when the keys
// run strictly in that direction (equal keys are equal points). Then no
// point is a NaN either: strictly monotonic keys all lie between the ends'
// keys, and a NaN's key lies outside the keys of all other values. A span
// with a NaN is left to the loop because a comparison with a NaN raises the
// invalid flag (or traps, where the caller has unmasked it), and only the
// loop knows whether the definition compares it. REQUIRES: n >= 2.
template <class Vector>
SIMULATION_BASE_SCAN bool allStepsHold(const double* t, double* copy, std::size_t n) {
    const std::uint64_t first = bitsAt(t);
    const std::uint64_t last = bitsAt(t + n - 1);
    if (isNaNBits(first) || isNaNBits(last)) {
        if (copy != nullptr) std::memcpy(copy, t, n * sizeof(double));
        return false;
    }
    const bool rising = orderKey(first) < orderKey(last);
    if (copy != nullptr) {
        return rising ? stepsRun<Vector, true, true>(t, copy, n)
                      : stepsRun<Vector, false, true>(t, copy, n);
    }
    return rising ? stepsRun<Vector, true, false>(t, copy, n)
                  : stepsRun<Vector, false, false>(t, copy, n);
}

#undef SIMULATION_BASE_SCAN

}  // namespace simulation_base::kernels::scan

#endif  // SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
