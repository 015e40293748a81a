// SPDX-License-Identifier: Apache-2.0
// Checks shared by the pattern fuzz targets: a library pattern against the
// model's fields.
#ifndef SIMULATION_BASE_FUZZ_PATTERN_CHECKS_HPP
#define SIMULATION_BASE_FUZZ_PATTERN_CHECKS_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "sparsity_pattern_model.hpp"

namespace simulation_base::fuzz {

// Sizes the vector up front with zeros and then overwrites each element by index, so an empty list
// gives a vector of length 0.
inline FixedVector<std::int64_t> fixedVector(const std::vector<std::int64_t>& values) {
    FixedVector<std::int64_t> v(values.size(), 0);
    for (std::size_t k = 0; k < values.size(); ++k) v[k] = values[k];
    return v;
}

// Lengths are compared first, which keeps v[k] in range in the loop; two empty lists hold.
inline bool holds(const FixedVector<std::int64_t>& v, const std::vector<std::int64_t>& values) {
    if (v.size() != values.size()) return false;
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (v[k] != values[k]) return false;
    }
    return true;
}

// Every field of `p` is the model's.
inline void expectFields(const SparsityPattern& p, const model::Pattern& want,
                         const std::string& what) {
    // check() aborts at the first mismatch, so the message names the earliest field that differs
    // and later lines run only once this one has passed.
    check(p.m() == want.m && p.n() == want.n, what + ": dimensions differ from the model");
    check(p.nzmax() == want.nzmax(), what + ": nzmax differs from the model");
    check(p.nnz() == want.nnz(), what + ": nnz differs from the model");
    check(p.isFull() == want.full(), what + ": full flag differs from the model");
    // Spare entries are compared too: a column with rows 0 and 2 plus one spare has jc {0, 2} but
    // three ir entries, and all three must match.
    check(holds(p.ir(), want.ir), what + ": ir differs from the model");
    check(holds(p.jc(), want.jc), what + ": jc differs from the model");
}

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_PATTERN_CHECKS_HPP
