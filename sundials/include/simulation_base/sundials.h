/* SPDX-License-Identifier: Apache-2.0 */
/** \file
 * SUNDIALS on the library's types: an N_Vector whose elements live in a
 * FixedVector<double> on the library's heap, a drop-in for SUNDIALS' serial
 * vector. For C and C++; simulation_base/sundials.hpp adds the C++ side.
 *
 *     N_Vector y = N_VNew_SimulationBase(3, ctx);   // for N_VNew_Serial(3, ctx)
 *     NV_Ith_S(y, 0) = 1.0;                         // serial code works unchanged
 *     CVodeInit(mem, f, 0.0, y);
 *     ...
 *     N_VDestroy(y);
 *
 * Drop-in for the serial vector. The vector's content starts with the
 * serial vector's content structure, member for member (length, own_data,
 * data), so NV_LENGTH_S, NV_DATA_S, NV_Ith_S and N_VGetArrayPointer read it
 * as they read a serial vector, and N_VGetVectorID reports
 * SUNDIALS_NVEC_SERIAL: SUNDIALS 6.4's dense, band and KLU linear solvers
 * accept only the SERIAL, OPENMP and PTHREADS IDs and reach the elements
 * through that structure, so they run on this vector unchanged. Code that
 * must tell the two apart asks N_VIsSimulationBase(). The data pointer is
 * the FixedVector's until N_VSetArrayPointer points it elsewhere, as it may
 * on the serial vector (SUNDIALS' difference-quotient Jacobians point an
 * empty clone at each column of the matrix in turn): the operations then
 * work on that array, with loops of the same definitions in place of the
 * kernels, and the FixedVector stays the vector's, given back with it.
 *
 * The operations. Every operation that CVODE, IDA, ARKODE and KINSOL call
 * is provided: the standard ones (N_VLinearSum, N_VConst, N_VProd, N_VDiv,
 * N_VScale, N_VAbs, N_VInv, N_VAddConst, N_VDotProd, N_VMaxNorm,
 * N_VWrmsNorm, N_VWrmsNormMask, N_VMin, N_VWL2Norm, N_VL1Norm, N_VCompare,
 * N_VInvTest, N_VConstrMask, N_VMinQuotient), the fused ones
 * (N_VLinearCombination, N_VScaleAddMulti, N_VDotProdMulti), the
 * vector-array ones (N_VLinearSumVectorArray, N_VScaleVectorArray,
 * N_VConstVectorArray, N_VWrmsNormVectorArray, N_VWrmsNormMaskVectorArray,
 * N_VScaleAddMultiVectorArray, N_VLinearCombinationVectorArray), the local
 * reductions (N_V...Local, N_VWSqrSumLocal, N_VWSqrSumMaskLocal,
 * N_VDotProdMultiLocal), the buffer operations and printing. Each is a
 * sequential definition: index order, one IEEE double operation at a time
 * in the current rounding mode, a single accumulator for every sum, never a
 * fused multiply-add, with the serial vector's special cases (N_VLinearSum
 * with a = +-1, b = +-1, a = +-b and the axpy forms y <- a x + y; N_VScale
 * in place, by 1 and by -1; the in-place forms of the fused and array
 * operations), so a solve on this vector gives the bits of the same solve
 * on the serial vector built without fused multiply-adds. The definitions
 * are those of the library's kernels where one is the operation (dvaxpy,
 * dvdot, dvdiv, dvinv, dvabs), which then computes it for operands of more
 * than eight elements. Two differences from
 * the serial code, neither reachable from a well-formed call: N_VMin of an
 * empty vector is the largest double (the serial one reads past the end),
 * and the checks below.
 *
 * Floating-point environment: flush-to-zero, denormals-are-zero and their
 * kin (MXCSR FTZ/DAZ, FPCR FZ/DN, FPSCR NI) are off for each operation and
 * on again afterwards, so the bits are the same on every target and in
 * every mode, as for the kernels (simulation_base/dense_kernels.hpp).
 *
 * Fused and vector-array operations are off on a new vector, as on the
 * serial one (SUNDIALS then composes them from the standard operations);
 * N_VEnableFusedOps_SimulationBase and the single switches turn them on,
 * and a clone inherits them.
 *
 * Memory: the vector, its operation table, its content and its elements
 * are two requests to the library's heap (vantor::aligned_heap); the clones
 * too. N_VDestroy gives back both blocks.
 *
 * Bad input: an operation given a null vector, a vector of another kind, a
 * vector without elements (from N_VCloneEmpty, its array never set) or vectors of different
 * lengths touches no element and reports on stderr, once per call, the
 * operation and the library's identifier
 * simulation_base:types:FixedVector:InconsistentSize (lengths) or
 * simulation_base:sundials:NVector:Invalid (the rest). An operation that
 * returns an int returns -1 (SUNDIALS' failure), a real one NaN, a boolean
 * one SUNFALSE, so the integrator sees the failure.
 */
#ifndef SIMULATION_BASE_SUNDIALS_H
#define SIMULATION_BASE_SUNDIALS_H

#include <sundials/sundials_nvector.h>
#include <sundials/sundials_types.h>

#if !defined(_WIN32)
#define SIMULATION_BASE_SUNDIALS_EXPORT __attribute__((visibility("default")))
#elif defined(SIMULATION_BASE_STATIC)
#define SIMULATION_BASE_SUNDIALS_EXPORT
#elif defined(simulation_base_sundials_EXPORTS)
#define SIMULATION_BASE_SUNDIALS_EXPORT __declspec(dllexport)
#else
#define SIMULATION_BASE_SUNDIALS_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** A vector of `length` elements, unset as N_VNew_Serial leaves them, on the
 *  library's heap. NULL when length < 0, ctx is NULL or the heap has no
 *  block. Destroy it with N_VDestroy. */
SIMULATION_BASE_SUNDIALS_EXPORT N_Vector N_VNew_SimulationBase(sunindextype length, SUNContext ctx);

/** A vector of `length` elements without elements of its own, as
 *  N_VNewEmpty_Serial: its data pointer is NULL until N_VSetArrayPointer sets
 *  it (the caller keeps that array alive and frees it). NULL when length < 0,
 *  ctx is NULL or the heap has no block. */
SIMULATION_BASE_SUNDIALS_EXPORT N_Vector N_VNewEmpty_SimulationBase(sunindextype length, SUNContext ctx);

/** A vector over the caller's array `data` of `length` elements, as
 *  N_VMake_Serial: the array is not copied and not freed with the vector. */
SIMULATION_BASE_SUNDIALS_EXPORT N_Vector N_VMake_SimulationBase(sunindextype length, realtype* data,
                                                                SUNContext ctx);

/** 1 when v is a vector of this library (made here, cloned from one, or
 *  wrapping a FixedVector), else 0 (NULL included). */
SIMULATION_BASE_SUNDIALS_EXPORT int N_VIsSimulationBase(N_Vector v);

/** The length of v, or -1 for NULL and a vector of another kind. */
SIMULATION_BASE_SUNDIALS_EXPORT sunindextype N_VGetLength_SimulationBase(N_Vector v);

/** The switches of the fused and vector-array operations, as for the serial
 *  vector: 0 on success, -1 for NULL and a vector of another kind. */
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableFusedOps_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableLinearCombination_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableScaleAddMulti_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableDotProdMulti_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableLinearSumVectorArray_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableScaleVectorArray_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableConstVectorArray_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableWrmsNormVectorArray_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableWrmsNormMaskVectorArray_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableScaleAddMultiVectorArray_SimulationBase(N_Vector v, booleantype tf);
SIMULATION_BASE_SUNDIALS_EXPORT int N_VEnableLinearCombinationVectorArray_SimulationBase(N_Vector v, booleantype tf);

#ifdef __cplusplus
}
#endif

#endif /* SIMULATION_BASE_SUNDIALS_H */
