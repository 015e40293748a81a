// SPDX-License-Identifier: Apache-2.0
/// \file
/// The C++ side of the SUNDIALS component: an N_Vector on an existing
/// FixedVector<double>, without a copy, and the FixedVector behind an
/// N_Vector. The C entry points and the vector's behaviour are described in
/// simulation_base/sundials.h.
///
///     simulation_base::FixedVector<double> y(3, 0.0);
///     simulation_base::sundials::UniqueNVector v = simulation_base::sundials::wrap(y, ctx);
///     CVodeInit(mem, f, 0.0, v.get());   // the integrator writes into y
#ifndef SIMULATION_BASE_SUNDIALS_HPP
#define SIMULATION_BASE_SUNDIALS_HPP

#include <memory>

#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sundials.h"

namespace simulation_base::sundials {

namespace message_id {
/// "simulation_base:sundials:NVector:Invalid": an N_Vector operation given a
/// null vector, a vector of another kind or one without elements (reported
/// on stderr, since SUNDIALS' operations cannot throw).
SIMULATION_BASE_SUNDIALS_EXPORT extern const char* const kNVectorInvalid;
/// "simulation_base:sundials:NVector:NullContext": a vector asked for
/// without a SUNContext.
SIMULATION_BASE_SUNDIALS_EXPORT extern const char* const kNVectorNullContext;
}  // namespace message_id

/// Destroys an N_Vector with N_VDestroy.
struct NVectorDeleter {
    void operator()(N_Vector v) const noexcept { N_VDestroy(v); }
};

/// An N_Vector that is destroyed with its owner.
using UniqueNVector = std::unique_ptr<_generic_N_Vector, NVectorDeleter>;

/// An N_Vector of this library over `x`'s elements, which it does not own:
/// NV_DATA_S and N_VGetArrayPointer give x.data(), the operations write into
/// x, N_VDestroy leaves x alone. Its clones own new vectors.
/// \pre x outlives the N_Vector and is neither resized, moved from nor
///      assigned to (which would move its elements) meanwhile.
/// \throws vantor::MessageException with message_id::kNVectorNullContext when
///         ctx is null.
/// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc()
///         when the heap has no block.
/// \remark Cost: one heap request, for the N_Vector; the elements are not copied.
SIMULATION_BASE_SUNDIALS_EXPORT UniqueNVector wrap(FixedVector<double>& x, SUNContext ctx);

/// The FixedVector behind v: the one it wraps, or the one it owns. nullptr
/// for a null vector, a vector of another kind and one without elements
/// (from N_VCloneEmpty).
/// \pre none. Never throws. \remark Cost: constant time.
SIMULATION_BASE_SUNDIALS_EXPORT FixedVector<double>* fixed_vector_of(N_Vector v) noexcept;

}  // namespace simulation_base::sundials

#endif  // SIMULATION_BASE_SUNDIALS_HPP
