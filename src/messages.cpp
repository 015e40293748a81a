// SPDX-License-Identifier: Apache-2.0
// The library's message identifiers, each defined once, and the one function
// that raises a MessageException from them.
#include "messages.hpp"

#include <string>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "vantor/message_exception.hpp"

namespace simulation_base {

namespace message_id {
// A namespace-scope const is local to its file unless declared extern first, so these definitions
// depend on the identifier header included above.
const char* const kFixedVectorInconsistentSize =
    "simulation_base:types:FixedVector:InconsistentSize";
const char* const kSparsityPatternColumnIndexVectorInconsistentLength =
    "simulation_base:types:SparsityPattern:ColumnIndexVectorInconsistentLength";
// Tested only when m * n fits in 64 bits: a 2 by 3 pattern refuses 7 rows.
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
// Equal neighbours count too: rows 2, 2 in one column are refused.
const char* const kSparsityPatternRowIndexNotIncreasingOrder =
    "simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder";
// A union's second operand needs the same m but may have more columns, which are ignored.
const char* const kSparsityPatternInconsistentDimensions =
    "simulation_base:types:SparsityPattern:InconsistentDimensions";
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

// Never returns, as reject always throws.
void throwInconsistentSizeException() { detail::reject(message_id::kFixedVectorInconsistentSize); }

}  // namespace simulation_base
