// SPDX-License-Identifier: Apache-2.0
// The flat scans of the validating constructors' fast paths, written once.
//
// Private to the library. Valid input is the common case, so SparsityPattern
// and Tspan first check every rule at once with these scans; only when one
// answers "some rule fails" does the ordered pass run, to name the first
// fault. Each scan's inner loop has no early exit and no branch on the data,
// so the compiler vectorises it for the instruction set of the path that
// instantiates it (paths.cpp): the baseline x86-64 target has no 64-bit
// vector comparison and AVX2 has one, which is why the scans have paths.
#ifndef SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
#define SIMULATION_BASE_SRC_KERNELS_SCANS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/list.hpp"

namespace simulation_base::kernels::scan {

#define SIMULATION_BASE_SCAN inline __attribute__((always_inline))

// The descents at column starts. A position p = jc[c] in 1 .. nnz - 1 that
// differs from jc[c - 1] is the first position of a non-empty column,
// counted once however many empty columns share it; other columns look at
// position 1 and count nothing. REQUIRES: nnz >= 2, jc non-decreasing.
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

// The NaN test keeps kLanesAhead independent accumulators: one would be a
// chain of dependent ORs, one vector per cycle at best; with these the
// compiler vectorises it into several vector accumulators (four on the AVX2
// path). (The comparisons below are left as one plain loop: split in the
// same way, GCC 12 no longer vectorises them.)
constexpr std::size_t kLanesAhead = 16;

// Not 0 when one of t[0 .. n - 1] is a NaN, found by the bits alone, so it
// raises no flag whatever the NaN: with the sign bit cleared, the bits of a
// NaN and of nothing else lie above those of +inf, and adding 2^52 - 1 sets
// bit 63 in exactly those.
SIMULATION_BASE_SCAN std::uint64_t nanBit(const double* p) {
    std::uint64_t b = 0;
    std::memcpy(&b, p, sizeof b);
    return (b & 0x7FFFFFFFFFFFFFFF) + 0x000FFFFFFFFFFFFF;
}

SIMULATION_BASE_SCAN std::uint64_t anyNaN(const double* t, std::size_t n) {
    std::uint64_t any[kLanesAhead] = {};
    std::size_t i = 0;
    for (; i + kLanesAhead <= n; i += kLanesAhead) {
        for (std::size_t k = 0; k < kLanesAhead; ++k) any[k] |= nanBit(t + i + k);
    }
    for (; i < n; ++i) any[0] |= nanBit(t + i);
    std::uint64_t all = 0;
    for (std::uint64_t a : any) all |= a;
    return all >> 63;
}

// Not 0 when a step i = from .. to - 1 fails one of the two tests of Tspan's
// ordered loop for the direction d: forwards, t[i] > t[i - 1] must hold;
// backwards, t[i] >= t[i - 1] must not (with t[i] == t[i - 1] that is both
// tests). REQUIRES: no NaN among t[from - 1 .. to - 1], so that no
// comparison raises a flag.
SIMULATION_BASE_SCAN std::uint64_t stepsFail(const double* t, std::size_t from, std::size_t to,
                                             double d) {
    std::uint64_t failed = 0;
    if (d > 0.0) {
        for (std::size_t i = from; i < to; ++i) {
            failed |= static_cast<std::uint64_t>(!(t[i] > t[i - 1]));
        }
    } else {
        for (std::size_t i = from; i < to; ++i) {
            failed |= static_cast<std::uint64_t>(t[i] >= t[i - 1]);
        }
    }
    return failed;
}

// The points per block of allStepsHold: 4 KiB, so that the comparisons read
// the block again from the L1 cache right after the NaN test.
constexpr std::size_t kStepBlock = 512;

// Whether t[0 .. n - 1] holds no NaN and every step passes both tests of
// Tspan's ordered loop for the direction d; false sends the constructor to
// that loop. A NaN sends it there too: the loop compares only up to the
// first failing step, and a comparison with a NaN raises the invalid flag
// (or traps, where the caller has unmasked it), so only the loop knows
// whether the definition raises it. This scan raises nothing: each block is
// tested for NaNs by its bits before any of its points is compared.
// REQUIRES: n >= 1.
SIMULATION_BASE_SCAN bool allStepsHold(const double* t, std::size_t n, double d) {
    for (std::size_t lo = 0; lo < n; lo += kStepBlock) {
        const std::size_t hi = n - lo > kStepBlock ? lo + kStepBlock : n;
        if (anyNaN(t + lo, hi - lo) != 0) return false;
        if (stepsFail(t, lo == 0 ? 1 : lo, hi, d) != 0) return false;
    }
    return true;
}

#undef SIMULATION_BASE_SCAN

}  // namespace simulation_base::kernels::scan

#endif  // SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
