// SPDX-License-Identifier: Apache-2.0
// Building test operands from literals and reading results back.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_TEST_VALUES_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_TEST_VALUES_HPP

#include <cstdint>
#include <vector>

#include "bits.hpp"

#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"

namespace simulation_base::testing {

// Results are compared by their bits (bits.hpp), never with a tolerance.
inline std::uint64_t bits(double x) { return bitwise::bitsOf(x); }
using bitwise::fromBits;

template <class T>
FixedVector<T> makeVector(const std::vector<T>& values) {
    FixedVector<T> v(values.size(), T());
    for (std::size_t i = 0; i < values.size(); ++i) v[i] = values[i];
    return v;
}

inline FixedVector<double> doubles(const std::vector<double>& values) { return makeVector(values); }

inline FixedVector<std::int64_t> indices(const std::vector<std::int64_t>& values) {
    return makeVector(values);
}

template <class T>
std::vector<T> contents(const FixedVector<T>& v) {
    return {v.begin(), v.end()};
}

// The m-by-n pattern from row indices and column starts; validated.
inline SparsityPattern makePattern(std::uint64_t m, std::uint64_t n,
                                   const std::vector<std::int64_t>& ir,
                                   const std::vector<std::int64_t>& jc) {
    return SparsityPattern(m, n, indices(ir), indices(jc));
}

// The m-by-n pattern of (rows[k], cols[k]) pairs, through
// pattern_from_coordinates.
inline SparsityPattern patternFromPairs(std::uint64_t m, std::uint64_t n,
                                        const std::vector<std::int64_t>& rows,
                                        const std::vector<std::int64_t>& cols) {
    return pattern_from_coordinates(m, n, indices(rows), indices(cols));
}

}  // namespace simulation_base::testing

#endif  // SIMULATION_BASE_TESTS_SUPPORT_TEST_VALUES_HPP
