/* SPDX-License-Identifier: Apache-2.0 */
/* The library's matrix on the pattern of the 2-D heat residual's Jacobian
 * (mgrid * mgrid points, the boundary rows the identity, each interior row
 * its point and four neighbours): what SUNDIALS' KLU heat example fills in,
 * for its run with the library's matrix in place of SUNSparseMatrix.
 * Included before the example's own code. */
#ifndef SIMULATION_BASE_TESTS_HEAT2D_MATRIX_H
#define SIMULATION_BASE_TESTS_HEAT2D_MATRIX_H

#include <sundials/sundials_matrix.h>

#ifdef __cplusplus
extern "C" {
#endif

SUNMatrix heat2d_library_matrix(sunindextype mgrid, SUNContext ctx);

#ifdef __cplusplus
}
#endif

#endif
