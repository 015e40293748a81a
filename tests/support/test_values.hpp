// SPDX-License-Identifier: Apache-2.0
// Building test operands from literals and reading results back.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_TEST_VALUES_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_TEST_VALUES_HPP

#include <cstdint>
#include <cstring>
#include <vector>

#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"

namespace simulation_base::testing {

// The bits of a double, and back: results are compared by bits, never
// with a tolerance, and NaN payloads and signed zeros are told apart.
inline std::uint64_t bits(double x) {
    std::uint64_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

inline double fromBits(std::uint64_t b) {
    double x = 0.0;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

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

}  // namespace simulation_base::testing

#endif  // SIMULATION_BASE_TESTS_SUPPORT_TEST_VALUES_HPP
