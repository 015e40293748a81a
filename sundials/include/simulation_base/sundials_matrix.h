/* SPDX-License-Identifier: Apache-2.0 */
/** \file
 * A compressed-sparse-column SUNMatrix on a validated SparsityPattern, and the
 * Newton matrix M = I - gamma * J, for C and C++ callers (the C++ side is in
 * simulation_base/sundials_matrix.hpp).
 *
 * \code{.c}
 *   // J: the Jacobian on its pattern; M: the matrix KLU factors.
 *   SUNMatrix J = SUNMatNewCSC_SimulationBase(n, n, colptrs, rowvals, ctx);
 *   SUNMatrix M = SUNMatNewNewton_SimulationBase(J);
 *   SUNLinearSolver LS = SUNLinSol_KLU(y, M, ctx);
 *   ... fill SUNSparseMatrix_Data(J) ...
 *   SUNMatAssembleNewton_SimulationBase(gamma, J, M);  // no heap request
 * \endcode
 *
 * **How SUNDIALS' sparse code reads it.** The matrix reports the ID
 * SUNMATRIX_SPARSE and its content *is* a struct _SUNMatrixContent_Sparse:
 * the first member of this library's content, so the pointer SUNDIALS casts
 * to SUNMatrixContent_Sparse points at it. Every SM_*_S macro and
 * SUNSparseMatrix_* accessor therefore reads the fields it expects (M, N,
 * NNZ = the pattern's nzmax, NP = N, CSC_MAT, data, indexvals, indexptrs,
 * rowvals and colptrs pointing at indexvals and indexptrs), and
 * SUNLinSol_KLU, which checks the ID and reads those macros, factors it as
 * it factors a SUNSparseMatrix. sunindextype is int64_t in SUNDIALS 6.4.1,
 * the element type of a pattern's ir and jc, so indexvals and indexptrs point
 * at the pattern's own ir and jc: nothing is copied.
 *
 * **Who owns what.** The pattern is immutable and shared, reference-counted,
 * by a matrix, its clones and the Newton matrices whose pattern equals it;
 * each matrix owns its values (nzmax doubles on the library's heap, zero when
 * made). Destroying a matrix releases its values and its share of the
 * pattern. The content's pointers stay valid as long as the matrix is
 * neither destroyed nor moved onto another pattern. Only three operations
 * move it, where a SUNSparseMatrix would reallocate: SUNMatCopy into it from
 * a matrix on another pattern, and SUNMatScaleAdd / SUNMatScaleAddI when
 * they must add entries. KLU analyses the pattern at its first setup and
 * reuses that analysis, so after such a move call SUNLinSol_KLUReInit, as
 * for a SUNSparseMatrix whose structure changed. Made on
 * combine_pattern_eye, a matrix never moves under CVODE.
 *
 * **Index arrays are the pattern.** Code written for SUNSparseMatrix that
 * stores the structure through SUNSparseMatrix_IndexValues /
 * SUNSparseMatrix_IndexPointers on every Jacobian evaluation (as SUNDIALS'
 * examples do) writes into the shared pattern: it must write the structure
 * the matrix was made on, which then changes nothing. Values go through
 * SUNSparseMatrix_Data / SM_DATA_S as for a SUNSparseMatrix.
 *
 * **Operations.** clone (same pattern, values zero), destroy, zero (values
 * only), copy, scaleadd, scaleaddi, matvec and space, with SUNDIALS' return
 * codes: SUNMAT_ILL_INPUT for a null or foreign matrix, mismatched
 * dimensions or vector lengths, SUNMAT_MEM_FAIL when the heap has no block.
 * An operation that fails changes nothing. scaleaddi on a pattern with the
 * whole diagonal, as on combine_pattern_eye, is one pass over the values
 * with no heap request; otherwise it moves the matrix onto
 * combine_pattern_eye of its pattern, O(n + nnz). Arithmetic follows the
 * sparse matrix's order entry by entry (c * a + b, c * a + 1, y[r] += a * x),
 * in IEEE mode whatever the caller's flush-to-zero modes.
 */
#ifndef SIMULATION_BASE_SUNDIALS_MATRIX_H
#define SIMULATION_BASE_SUNDIALS_MATRIX_H

#include <sundials/sundials_matrix.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include "simulation_base/sundials.h"

#ifdef __cplusplus
extern "C" {
#endif

/** An m-by-n matrix on the pattern whose column starts are colptrs[0..n]
 * and whose rows are rowvals[0..colptrs[n]-1]; values zero. The arrays are
 * copied and validated as the SparsityPattern constructor does (rows
 * strictly increasing within a column). NULL for an invalid pattern, a null
 * array, a null context or no memory; nothing is kept then. */
SIMULATION_BASE_SUNDIALS_EXPORT SUNMatrix SUNMatNewCSC_SimulationBase(sunindextype m, sunindextype n,
                                                             const sunindextype* colptrs,
                                                             const sunindextype* rowvals,
                                                             SUNContext sunctx);

/** True (1) when A is a matrix of this library, 0 otherwise (NULL included). */
SIMULATION_BASE_SUNDIALS_EXPORT int SUNMatIs_SimulationBase(SUNMatrix A);

/** The Newton matrix of J: a matrix of this library on the pattern of
 * combine_pattern_eye(J's pattern), values zero; J's pattern itself, shared,
 * when it holds the whole diagonal. NULL when J is not a square matrix of
 * this library or there is no memory. */
SIMULATION_BASE_SUNDIALS_EXPORT SUNMatrix SUNMatNewNewton_SimulationBase(SUNMatrix J);

/** M = I - gamma * J, entry by entry of M's pattern, which must be exactly
 * combine_pattern_eye(J's pattern) (as SUNMatNewNewton_SimulationBase makes
 * it). SUNMAT_SUCCESS; SUNMAT_ILL_INPUT, M unchanged, when J or M is null or
 * not this library's, or M's pattern is another. O(n + nnz(M)), no heap
 * request; the same bits as SUNMatScaleAddI(-gamma, A) with A holding J. */
SIMULATION_BASE_SUNDIALS_EXPORT int SUNMatAssembleNewton_SimulationBase(realtype gamma, SUNMatrix J,
                                                              SUNMatrix M);

#ifdef __cplusplus
}
#endif

#endif /* SIMULATION_BASE_SUNDIALS_MATRIX_H */
