// SPDX-License-Identifier: Apache-2.0
// The flat scans of the validating constructors' fast paths, written once.
//
// Private to the library. Valid input is the common case, so SparsityPattern
// and Tspan first check every rule at once with these scans; only when one
// answers "some rule fails" does the ordered pass run, to name the first
// fault. Each scan is a loop without early exits or branches on the data, so
// the compiler vectorises it for the instruction set of the path that
// instantiates it (paths.hpp): the baseline x86-64 target has no 64-bit
// vector comparison and AVX2 has one, which is why the scans have paths.
#ifndef SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
#define SIMULATION_BASE_SRC_KERNELS_SCANS_HPP

#include <cstddef>
#include <cstdint>

namespace simulation_base::kernels::scan {

#define SIMULATION_BASE_SCAN inline __attribute__((always_inline))

// Whether jc[c + 1] < jc[c] for any c = 0 .. n - 1: not 0 when so.
SIMULATION_BASE_SCAN std::uint64_t anyDecreasing(const std::int64_t* jc, std::uint64_t n) {
    std::uint64_t decreasing = 0;
    for (std::uint64_t c = 0; c < n; ++c) {
        decreasing |= static_cast<std::uint64_t>(jc[c + 1] < jc[c]);
    }
    return decreasing;
}

// What one pass over ir[0 .. nnz - 1] finds: `outOfRange` not 0 when a row
// lies outside 0 .. m - 1, and the number of descents, positions k >= 1 with
// ir[k] <= ir[k - 1]. One unsigned comparison is both range tests: a
// negative row wraps to 2^63 or more, which is not below m.
struct RowScan {
    std::uint64_t outOfRange;
    std::uint64_t descents;
};

// REQUIRES: nnz >= 1 and m < 2^63.
SIMULATION_BASE_SCAN RowScan rows(const std::int64_t* ir, std::uint64_t nnz, std::uint64_t m) {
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

// Whether every step of t[0 .. n - 1] passes both tests of Tspan's ordered
// loop, for the direction d: forwards exactly when each point lies above the
// one before; backwards exactly when none lies at or above it (the ordered
// loop lets a step with a NaN pass backwards, and so does this, since every
// comparison with a NaN is false).
SIMULATION_BASE_SCAN bool allStepsHold(const double* t, std::size_t n, double d) {
    std::uint64_t failed = 0;
    if (d > 0.0) {
        for (std::size_t i = 1; i < n; ++i) {
            failed |= static_cast<std::uint64_t>(!(t[i] > t[i - 1]));
        }
    } else {
        for (std::size_t i = 1; i < n; ++i) failed |= static_cast<std::uint64_t>(t[i] >= t[i - 1]);
    }
    return failed == 0;
}

#undef SIMULATION_BASE_SCAN

}  // namespace simulation_base::kernels::scan

#endif  // SIMULATION_BASE_SRC_KERNELS_SCANS_HPP
