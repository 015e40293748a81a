// SPDX-License-Identifier: Apache-2.0
/// \file
/// The C++ side of the library's CSC SUNMatrix (simulation_base/sundials_matrix.h
/// describes the matrix, its ownership and how SUNDIALS' sparse code reads it).
///
/// \code{.cpp}
///   SparsityPattern jp = pattern_from_coordinates(n, n, rows, cols);
///   SUNMatrix J = sundials::make_csc_matrix(jp, ctx);
///   SUNMatrix M = sundials::make_newton_matrix(J);   // on combine_pattern_eye(jp)
///   sundials::csc_values(J)[k] = ...;                // beside jp.ir()
///   sundials::assemble_newton(gamma, J, M);          // M = I - gamma * J
/// \endcode
#ifndef SIMULATION_BASE_SUNDIALS_MATRIX_HPP
#define SIMULATION_BASE_SUNDIALS_MATRIX_HPP

#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/sundials_matrix.h"

namespace simulation_base::sundials {

namespace message_id {
/// "simulation_base:sundials:Matrix:NotLibraryMatrix": a null SUNMatrix, or
/// one of another implementation, where this library's matrix is required.
SIMULATION_BASE_SUNDIALS_EXPORT extern const char* const kMatrixNotLibraryMatrix;
/// "simulation_base:sundials:Matrix:NotNewtonPattern": a Newton matrix whose
/// pattern is not combine_pattern_eye of the Jacobian's.
SIMULATION_BASE_SUNDIALS_EXPORT extern const char* const kMatrixNotNewtonPattern;
/// "simulation_base:sundials:Matrix:NullContext": a matrix asked for without
/// a SUNContext.
SIMULATION_BASE_SUNDIALS_EXPORT extern const char* const kMatrixNullContext;
}  // namespace message_id

/// A matrix on a copy of `pattern` (shared by its clones), values zero.
/// \throws vantor::MessageException with kMatrixNullContext for a null sunctx;
///         std::bad_alloc when the library's heap or SUNDIALS' allocation
///         fails. Nothing outlives a throw.
/// \remark Cost: the pattern's copy (two heap requests) and the values (one).
SIMULATION_BASE_SUNDIALS_EXPORT SUNMatrix make_csc_matrix(const SparsityPattern& pattern,
                                                          SUNContext sunctx);

/// SUNMatNewNewton_SimulationBase, throwing: kMatrixNotLibraryMatrix for a null
/// or foreign J, kSparsityPatternInconsistentDimensions for a J that is not
/// square; the storage errors of combine_pattern_eye and of the values.
/// \remark Cost: combine_pattern_eye (none when J's pattern has the whole
/// diagonal), then the values: one heap request of nzmax doubles.
SIMULATION_BASE_SUNDIALS_EXPORT SUNMatrix make_newton_matrix(SUNMatrix J);

/// M = I - gamma * J (SUNMatAssembleNewton_SimulationBase), throwing:
/// kMatrixNotLibraryMatrix for a null or foreign J or M,
/// kMatrixNotNewtonPattern when M's pattern is not combine_pattern_eye(J's);
/// M is unchanged then.
/// \remark Cost: O(n + nnz(M)); no heap request. A pattern check of
/// O(n + nnz(M)) comes first unless M was made by make_newton_matrix from J
/// or from a matrix sharing J's pattern.
SIMULATION_BASE_SUNDIALS_EXPORT void assemble_newton(double gamma, SUNMatrix J, SUNMatrix M);

/// The pattern of a matrix of this library; it lives as long as the matrix
/// keeps it (until it is destroyed or given another pattern).
/// \throws vantor::MessageException with kMatrixNotLibraryMatrix.
SIMULATION_BASE_SUNDIALS_EXPORT const SparsityPattern& csc_pattern(SUNMatrix A);

/// The values of a matrix of this library, nzmax of them, beside its
/// pattern's ir (SUNSparseMatrix_Data gives the same pointer).
/// \throws vantor::MessageException with kMatrixNotLibraryMatrix.
SIMULATION_BASE_SUNDIALS_EXPORT double* csc_values(SUNMatrix A);

}  // namespace simulation_base::sundials

#endif  // SIMULATION_BASE_SUNDIALS_MATRIX_HPP
