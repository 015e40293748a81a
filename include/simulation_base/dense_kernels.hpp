// SPDX-License-Identifier: Apache-2.0
/// \file
/// Dense kernels on FixedVector<double>.
///
/// Each kernel gives, bit for bit, the result of its sequential definition:
/// one IEEE double operation at a time in the current rounding mode, index
/// order, one accumulator for the reductions, never a fused multiply-add. Vector
/// instructions are used only where they give the same bits. No kernel
/// allocates; the same vector may be passed as both operands.
///
/// Floating-point environment: any rounding mode, which the kernels follow and
/// never change. Flush-to-zero, denormals-are-zero and the like (MXCSR FTZ/DAZ,
/// FPCR FZ/DN, FPSCR NI), where the calling thread has them on, are off for
/// the call and on again afterwards, so the bits are the default mode's; the
/// check costs a read of the control register per call, which short calls
/// skip where their operands show that no mode can matter. A kernel raises the
/// invalid flag, or traps where FE_INVALID is unmasked, only where its
/// sequential definition does (a NaN compared in dvmax and dvnrminf, 0/0 and
/// the like in the arithmetic); the flags raised stay raised.
///
/// Two-operand kernels compare the lengths first and, on a mismatch, touch no
/// element and call throwInconsistentSizeException(). With equal lengths no
/// kernel throws.
///
/// Speed: the element-wise kernels and dvnrminf run on the CPU's vector unit:
/// on x86-64 SSE2, or AVX2 where the CPU has it (AVX-512 for dvnrminf where
/// it has that), chosen once, on the first call; NEON on aarch64, VSX on
/// ppc64le. They are bound by memory bandwidth, or by the divider for dvdiv
/// and dvinv. dvdot and dvnrm2 add in index order into one accumulator and so
/// cost one floating-point add latency per element (about 1 ns), several
/// times the time of a reordered sum; dvpow costs one call of pow per element.
///
/// \par Defaults
/// An entry below states what differs from these: a function has no
/// precondition and makes no heap request, and one declared noexcept never
/// throws.
#ifndef SIMULATION_BASE_DENSE_KERNELS_HPP
#define SIMULATION_BASE_DENSE_KERNELS_HPP

#include "simulation_base/export.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/message_identifiers.hpp"

namespace simulation_base {

/// Raises the size error of two operands of different lengths.
///
/// For callers that find two operands of different lengths, as the
/// two-operand kernels do.
/// \throws vantor::MessageException with message_id::kFixedVectorInconsistentSize
///         and four empty arguments, always.
/// \remark Cost: constant time; the identifier is not copied.
[[noreturn]] SIMULATION_BASE_EXPORT void throwInconsistentSizeException();

/// Element-wise division into y: y[i] = x[i] / y[i] for every i.
///
/// A zero divisor gives a signed infinity, 0/0 a NaN.
/// \throws vantor::MessageException with message_id::kFixedVectorInconsistentSize
///         when x.size() != y.size(), before any element is touched.
/// \remark Cost: one pass, bound by the divider.
SIMULATION_BASE_EXPORT void dvdiv(const FixedVector<double>& x, FixedVector<double>& y);

/// Element-wise reciprocal in place: x[i] = 1.0 / x[i] for every i.
/// Never throws.
/// \remark Cost: one pass, bound by the divider.
SIMULATION_BASE_EXPORT void dvinv(FixedVector<double>& x);

/// Element-wise power in place: x[i] = pow(x[i], p) for every i, with the C library's pow.
/// Never throws.
/// \remark Cost: one call of pow per element.
SIMULATION_BASE_EXPORT void dvpow(FixedVector<double>& x, double p);

/// Element-wise absolute value in place: the sign bit of each x[i] cleared.
///
/// As fabs does; NaN payloads are kept.
/// Never throws.
/// \remark Cost: one pass, bound by memory bandwidth.
SIMULATION_BASE_EXPORT void dvabs(FixedVector<double>& x);

/// Element-wise maximum into y: y[i] = x[i] where x[i] > y[i].
///
/// Under IEEE ordering; otherwise y[i] stays. A NaN on either side leaves
/// y[i] unchanged; so does x[i] = +0.0 over y[i] = -0.0.
/// \throws vantor::MessageException with message_id::kFixedVectorInconsistentSize
///         when x.size() != y.size(), before any element is touched.
/// \remark Cost: one pass, bound by memory bandwidth.
SIMULATION_BASE_EXPORT void dvmax(const FixedVector<double>& x, FixedVector<double>& y);

/// Scaled addition into y: y[i] = (a * x[i]) + y[i] for every i.
///
/// The product is rounded before the addition (never a fused multiply-add).
/// \throws vantor::MessageException with message_id::kFixedVectorInconsistentSize
///         when x.size() != y.size(), before any element is touched.
/// \remark Cost: one pass, bound by memory bandwidth.
SIMULATION_BASE_EXPORT void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y);

/// The dot product, summed in index order into one accumulator.
///
/// s = +0.0; s = s + x[i] * y[i] for i = 0 to n - 1 in order; returns s.
/// A NaN in either operand makes the result NaN.
/// \throws vantor::MessageException with message_id::kFixedVectorInconsistentSize
///         when x.size() != y.size(), before any element is touched.
/// \remark Cost: one floating-point add latency per element (the sum is
/// sequential); no heap request.
SIMULATION_BASE_EXPORT double dvdot(const FixedVector<double>& x, const FixedVector<double>& y);

/// The Euclidean norm, sqrt(dvdot(x, x)), unscaled: +inf when a square overflows.
/// Never throws.
/// \remark Cost: as dvdot, plus one square root.
SIMULATION_BASE_EXPORT double dvnrm2(const FixedVector<double>& x);

/// \brief The infinity norm by its definition below: NaN elements are passed over.
///
/// m = +0.0; for each i: v = |x[i]|; unless m > v, m = v. Returns m.
/// So a NaN is returned exactly when the last element is a NaN; otherwise the
/// largest absolute value after the last NaN (or of all elements).
///
/// \warning **A NaN inside x does not make the result NaN.** For [NaN, 0.1]
/// the result is 0.1. A Newton iteration that stops when
/// `dvnrminf(delta) < tol` therefore stops on an update that holds a NaN.
/// Test the update with a kernel that propagates NaN as well, for instance
/// the sum of squares, which is NaN when any element is:
/// \code{.cpp}
///   if (std::isnan(dvdot(delta, delta))) return Step::diverged;  // a NaN anywhere
///   if (dvnrminf(delta) < tol) return Step::converged;
/// \endcode
/// (dvdot(delta, delta) is also +inf when a square overflows, never NaN
/// for finite elements.)
/// Never throws.
/// \remark Cost: one pass when x holds no NaN; with a NaN, a second look at the
/// elements after the last NaN.
SIMULATION_BASE_EXPORT double dvnrminf(const FixedVector<double>& x);

}  // namespace simulation_base

#endif  // SIMULATION_BASE_DENSE_KERNELS_HPP
