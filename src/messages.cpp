// SPDX-License-Identifier: Apache-2.0
// The library's message identifiers, each defined once, the one function that
// raises a MessageException from them, and the one that raises FixedVector's
// length error. (The public thrower of the kernels' size error lives with
// the kernels, in dense_kernels.cpp.)
#include "messages.hpp"

#include <new>
#include <stdexcept>
#include <string>

#include "simulation_base/fixed_vector.hpp"  // detail::throwVectorTooLong
#include "simulation_base/message_identifiers.hpp"
#include "vantor/message_exception.hpp"

namespace simulation_base {

namespace message_id {
const char* const kFixedVectorInconsistentSize =
    "simulation_base:types:FixedVector:InconsistentSize";
const char* const kSparsityPatternColumnIndexVectorInconsistentLength =
    "simulation_base:types:SparsityPattern:ColumnIndexVectorInconsistentLength";
const char* const kSparsityPatternRowIndexVectorTooLong =
    "simulation_base:types:SparsityPattern:RowIndexVectorTooLong";
const char* const kSparsityPatternColumnIndexNotStartingWithZero =
    "simulation_base:types:SparsityPattern:ColumnIndexNotStartingWithZero";
const char* const kSparsityPatternColumnIndexDecreasingOrder =
    "simulation_base:types:SparsityPattern:ColumnIndexDecreasingOrder";
const char* const kSparsityPatternColumnIndexTooLarge =
    "simulation_base:types:SparsityPattern:ColumnIndexTooLarge";
const char* const kSparsityPatternRowIndexInvalid =
    "simulation_base:types:SparsityPattern:RowIndexInvalid";
const char* const kSparsityPatternRowIndexNotIncreasingOrder =
    "simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder";
const char* const kSparsityPatternInconsistentDimensions =
    "simulation_base:types:SparsityPattern:InconsistentDimensions";
const char* const kSparsityPatternCoordinateVectorsInconsistentLength =
    "simulation_base:types:SparsityPattern:CoordinateVectorsInconsistentLength";
const char* const kSparsityPatternColumnIndexInvalid =
    "simulation_base:types:SparsityPattern:ColumnIndexInvalid";
const char* const kTspanTimePointsTooFew = "simulation_base:types:Tspan:TimePointsTooFew";
// Only adjacent repeats get this from the vector constructor: 0, 1, 0 fails as not monotonic,
// because equal ends give direction -1.
const char* const kTspanTimePointsNotUnique = "simulation_base:types:Tspan:TimePointsNotUnique";
const char* const kTspanTimePointsNotMonotonic =
    "simulation_base:types:Tspan:TimePointsNotMonotonic";
}  // namespace message_id

namespace detail {
void reject(const char* identifier) {
    // Callers continue without an else after their tests, so returning from here would let refused
    // indices reach array accesses.
    throw vantor::MessageException(identifier, std::string(), std::string(), std::string(),
                                   std::string());
}
}  // namespace detail

namespace detail {

namespace {

// Storage for the one std::length_error of the process, constant-initialised
// (zero bytes) and trivially destructible: nothing runs at exit or at
// unload, so no order of static destructors or of module unloading can
// leave a throw without its object.
alignas(std::length_error) unsigned char lengthErrorStorage[sizeof(std::length_error)];

// Builds the error in that storage on first use. The guard of the local
// static makes a concurrent first use wait for the one that builds it; the
// pointer itself has no destructor.
const std::length_error& lengthError() {
    static const std::length_error* const error =
        ::new (static_cast<void*>(lengthErrorStorage)) std::length_error("vector<T> too long");
    return *error;
}

// The message is copied from the free store once. Built while the library
// is loaded, it is there before a caller can have exhausted the free store;
// a throw from another module's static constructor that runs earlier
// builds it on demand.
[[maybe_unused]] const bool lengthErrorBuiltAtLoad = (static_cast<void>(lengthError()), true);

}  // namespace

// A copy of std::length_error shares the message of the original: the throw
// asks the free store for nothing beyond the exception object itself, which
// the C++ runtime takes from its emergency pool when malloc fails.
void throwVectorTooLong() { throw lengthError(); }

}  // namespace detail

}  // namespace simulation_base
