// SPDX-License-Identifier: Apache-2.0
// The index types of SparsityPattern's sources (sparsity_pattern.cpp and
// pattern_builders.cpp) and the one count check they share.
#ifndef SIMULATION_BASE_SRC_PATTERN_INDICES_HPP
#define SIMULATION_BASE_SRC_PATTERN_INDICES_HPP

#include <cstdint>

#include "simulation_base/fixed_vector.hpp"

namespace simulation_base::detail::pattern {

// A row index, a column start or a position in ir: signed 64-bit, as in
// the pattern's vectors.
using Index = std::int64_t;
using IndexVector = FixedVector<Index>;

// m * n into `product`, or false when the exact product exceeds 64 bits.
inline bool productFits(std::uint64_t m, std::uint64_t n, std::uint64_t& product) noexcept {
    return !__builtin_mul_overflow(m, n, &product);
}

}  // namespace simulation_base::detail::pattern

#endif  // SIMULATION_BASE_SRC_PATTERN_INDICES_HPP
