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

#include "kernels/indices.hpp"
#include "kernels/list.hpp"

namespace simulation_base::kernels::scan {

#define SIMULATION_BASE_SCAN inline __attribute__((always_inline))

// The descents at column starts. A position p = jc[c] in 1 .. nnz - 1 that
// differs from jc[c - 1] is the first position of a non-empty column,
// counted once however many empty columns share it; other columns look at
// position 1 and count nothing. REQUIRES: nnz >= 2, jc non-decreasing.
// (Vector, the path's vector type, is unused: the plain loop is vectorised
// by the compiler.)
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
// The points are compared as integers, by their bits. For doubles that are
// not NaNs:
//   - IEEE 754 lays a double out as sign, biased exponent, significand, the
//     exponent above the significand and the subnormals (exponent 0) below
//     the normal numbers. So among the values of one sign, m, the bits with
//     the sign bit cleared, grows exactly when the magnitude does: ±0 has
//     m = 0, the infinities m = 0x7FF0...0, and every NaN more.
//   - Read as a signed 64-bit integer, the bits of a value with the sign bit
//     clear are m, in 0 .. 2^63 - 1, and those of a value with it set are
//     m - 2^63, in -2^63 .. -1. So among the values of one sign the integer
//     order of the bits is the order of the values where the sign bit is
//     clear and its reverse where it is set.
//   - The order key, m where the sign bit is clear and -m where it is set,
//     orders all of them as their values: x < y exactly when key(x) <
//     key(y), and x == y exactly when key(x) == key(y), +0.0 and -0.0 both
//     having the key 0. -m never overflows, m being below 2^63. Every value
//     has its key in -m(inf) .. m(inf), and every NaN a key outside it.
// These comparisons no floating-point mode can change (denormals-are-zero
// does not make 5e-324 equal to 0 here), none raises a flag or traps on a
// NaN, and none needs the mode register read. ~x = -1 - x reverses the
// order of any 64-bit integers exactly, so one loop checks both directions.

constexpr std::uint64_t kMagnitudeBits = 0x7FFFFFFFFFFFFFFF;  // all but the sign bit
constexpr std::uint64_t kInfinityBits = 0x7FF0000000000000;

// The key of a scalar or of each 64-bit lane: sign is all ones where the sign
// bit is set, and (m ^ sign) - sign is m or its two's complement -m; then
// reversed where `reverse` is all ones. Unsigned, so that the arithmetic
// wraps by definition; the comparisons read it as signed. kKeyed false
// leaves the bits as they are, reversed or not. (Vectors go by reference, as
// in bodies.hpp, so that no function passes one in a register whose ABI
// depends on the instruction set.)
template <bool kKeyed, class Bits>
SIMULATION_BASE_SCAN void orderOf(Bits& order, const Bits& b, std::uint64_t reverse) {
    if constexpr (kKeyed) {
        const Bits sign = Bits{} - (b >> 63);
        order = (((b & kMagnitudeBits) ^ sign) - sign) ^ reverse;
    } else {
        order = b ^ reverse;
    }
}

template <bool kKeyed>
SIMULATION_BASE_SCAN std::int64_t orderAt(const double* p, std::uint64_t reverse) {
    std::uint64_t b = 0;
    std::memcpy(&b, p, sizeof b);
    orderOf<kKeyed>(b, b, reverse);
    return static_cast<std::int64_t>(b);
}

// The signed and unsigned 64-bit lanes of a path's vector (paths.cpp).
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

// holds &= (below < above) lane by lane, as signed numbers: the top bit of a
// lane of `holds` stays set while every comparison in it holds. The baseline
// x86-64 target (SSE2) has no 64-bit comparison, and the compiler would split
// one into scalar comparisons, so there the comparison is the sign of
// below - above, corrected where the subtraction overflows (the sign of the
// difference where the operands' signs agree, else the sign of `below`), in
// five exact bit operations.
template <class Bits>
SIMULATION_BASE_SCAN void andBelow(Bits& holds, const Bits& below, const Bits& above) {
    using Keys = typename StepLanes<sizeof(Bits)>::Keys;
#if SIMULATION_BASE_KERNELS_X86_64 && !defined(__SSE4_2__)
    constexpr bool kWrittenOut = sizeof(Bits) == 16;
#else
    constexpr bool kWrittenOut = false;
#endif
    if constexpr (kWrittenOut) {
        const Bits difference = below - above;
        holds &= difference ^ ((below ^ above) & (difference ^ below));
    } else {
        // The accumulator signed, so that the comparison's lanes and it have
        // one type and the compiler folds the two into a masked operation.
        Keys signedHolds = Keys(holds);
        signedHolds &= Keys(below) < Keys(above);
        holds = Bits(signedHolds);
    }
}

// Whether order(t[i - 1]) < order(t[i]) for every step i = 1 .. n - 1, the
// copy made as the points are read. Whole vectors of L points from t + L
// on, each step's point before taken from the vector before
// (index::entriesBefore, without a second load); the first L - 1 steps and
// the last ones one at a time. No
// branch on the data and no early exit: every point is copied whatever the
// outcome.
template <class Vector, bool kKeyed, bool kCopy>
SIMULATION_BASE_SCAN bool stepsRise(const double* t, double* copy, std::size_t n,
                                    std::uint64_t reverse) {
    using Bits = typename StepLanes<sizeof(Vector)>::Bits;
    constexpr std::size_t kLanes = sizeof(Bits) / sizeof(std::uint64_t);
    std::uint64_t fails = 0;
    if (kCopy) copy[0] = t[0];
    std::size_t i = 1;
    const auto singleStep = [&] {
        if (kCopy) copy[i] = t[i];
        const bool rises = orderAt<kKeyed>(t + i - 1, reverse) < orderAt<kKeyed>(t + i, reverse);
        fails |= static_cast<std::uint64_t>(!rises);
    };
    if (n >= 2 * kLanes) {
        for (; i < kLanes; ++i) singleStep();
        Bits points, order, before, previous;
        std::memcpy(&points, t, sizeof points);
        orderOf<kKeyed>(before, points, reverse);
        Bits holds = ~Bits{};
        Bits holdsToo = ~Bits{};
        const auto vectorStep = [&](Bits& accumulator) {
            std::memcpy(&points, t + i, sizeof points);
            if (kCopy) std::memcpy(copy + i, &points, sizeof points);
            orderOf<kKeyed>(order, points, reverse);
            index::entriesBefore(previous, before, order);
            andBelow(accumulator, previous, order);
            before = order;
            i += kLanes;
        };
        // Two chains of accumulation where the vectors are narrower than the
        // path's 64-byte ones: the loop is then bound by the latency of the
        // accumulator's chain, and two halve it. With 64-byte vectors one
        // keeps up with the stores from 10^4 points on, and two make that
        // size slower (bench_heap, tspan/n:10000).
        constexpr std::size_t kChains = sizeof(Bits) < 64 ? 2 : 1;
        while (i + kChains * kLanes <= n) {
            vectorStep(holds);
            if (kChains == 2) vectorStep(holdsToo);
        }
        if (i + kLanes <= n) vectorStep(holds);
        holds &= holdsToo;
        for (std::size_t k = 0; k < kLanes; ++k) fails |= ~holds[k] >> 63;
    }
    for (; i < n; ++i) singleStep();
    return fails == 0;
}

// Whether t[0 .. n - 1] holds no NaN and passes every test of Tspan's
// ordered loop; false sends the constructor to that loop, which names the
// fault. With `copy` not null the points are copied there, all of them
// whatever the outcome, in the same pass.
//
// With neither end a NaN:
//   - The ends' keys give the loop's direction d, and every step holds in
//     the loop exactly when the keys run strictly in that direction (equal
//     keys are equal points). Then no point is a NaN either: strictly
//     monotonic keys lie between the ends' keys, and a NaN's key lies
//     outside those of all other values.
//   - Where the ends' sign bits agree, the bits alone serve: strictly
//     monotonic bits lie between the ends' bits, so every point has that sign
//     and a magnitude between theirs (no NaN, and no zero of the other sign),
//     and on values of one sign the bits' order is the values' or its
//     reverse throughout; the ends' bits tell which, so "strictly monotonic in
//     the direction of the ends" is the same test on the bits as on the
//     values. Spans that keep their sign (from 0 up, from a start down to 0,
//     all negative) save the key's four operations per vector.
// A span with a NaN at an end is left to the loop: a comparison with a NaN
// raises the invalid flag (or traps, where the caller has unmasked it), and
// only the loop knows whether the definition compares it. REQUIRES: n >= 2.
template <class Vector>
SIMULATION_BASE_SCAN bool allStepsHold(const double* t, double* copy, std::size_t n) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::memcpy(&first, t, sizeof first);
    std::memcpy(&last, t + n - 1, sizeof last);
    if ((first & kMagnitudeBits) > kInfinityBits || (last & kMagnitudeBits) > kInfinityBits) {
        if (copy != nullptr) std::memcpy(copy, t, n * sizeof(double));
        return false;
    }
    constexpr std::uint64_t kFalling = ~std::uint64_t{0};  // `reverse` for a falling span
    if ((first ^ last) >> 63 == 0) {
        const bool rises = static_cast<std::int64_t>(first) < static_cast<std::int64_t>(last);
        const std::uint64_t reverse = rises ? 0 : kFalling;
        return copy != nullptr ? stepsRise<Vector, false, true>(t, copy, n, reverse)
                               : stepsRise<Vector, false, false>(t, copy, n, reverse);
    }
    const bool rises = orderAt<true>(t, 0) < orderAt<true>(t + n - 1, 0);
    const std::uint64_t reverse = rises ? 0 : kFalling;
    return copy != nullptr ? stepsRise<Vector, true, true>(t, copy, n, reverse)
                           : stepsRise<Vector, true, false>(t, copy, n, reverse);
}

#undef SIMULATION_BASE_SCAN

}  // namespace simulation_base::kernels::scan

#endif  // SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
