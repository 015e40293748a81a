// SPDX-License-Identifier: Apache-2.0
// The arithmetic of the Newton matrix M = I - gamma * J on the pattern of
// combine_pattern_eye(J), free of SUNDIALS so that it builds and is tested on
// every target, SUNDIALS or not. The SUNMatrix in csc_matrix.cpp calls it.
//
// The definition, entry by entry of M's pattern (J square):
//   (r, c) in J, r == c   1 - gamma * J(r, c)
//   (r, c) in J, r != c   -(gamma * J(r, c))
//   (c, c) not in J       1
// Each is one rounding of the product and, on the diagonal, one of the
// difference: the bits of SUNMatScaleAddI(-gamma, A) with A holding J's
// values, since -(gamma * x) == (-gamma) * x and 1 - y == (-y) + 1 exactly.
#ifndef SIMULATION_BASE_SUNDIALS_SRC_NEWTON_ASSEMBLY_HPP
#define SIMULATION_BASE_SUNDIALS_SRC_NEWTON_ASSEMBLY_HPP

#include "simulation_base/sparsity_pattern.hpp"

namespace simulation_base::sundials_detail {

/// True when m is exactly the pattern of combine_pattern_eye(j) for a square
/// j: the same dimensions, and every column of m is j's column with the
/// diagonal row added where j lacks it. nzmax is not compared (spare entries
/// of ir hold no value). O(n + nnz(m)) reads; never throws, no heap request.
bool is_newton_pattern(const SparsityPattern& j, const SparsityPattern& m) noexcept;

/// True when every column c < min(m, n) of p holds row c. O(n + nnz).
bool has_complete_diagonal(const SparsityPattern& p) noexcept;

/// mv[k] for every entry k of m's columns from the definition above, in
/// column order, in IEEE mode whatever the caller's flush-to-zero modes.
/// jv holds J's values beside j's ir; the spare entries of mv are not written.
/// \pre is_newton_pattern(j, m); jv and mv hold nnz(j) and nnz(m) values and
///      do not overlap.
/// \remark O(n + nnz(m)) time; no heap request; never throws.
void assemble_newton(double gamma, const SparsityPattern& j, const double* jv,
                     const SparsityPattern& m, double* mv) noexcept;

}  // namespace simulation_base::sundials_detail

#endif  // SIMULATION_BASE_SUNDIALS_SRC_NEWTON_ASSEMBLY_HPP
