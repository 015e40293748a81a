// SPDX-License-Identifier: Apache-2.0
/// \file
/// The message identifiers that simulation_base_types throws.
///
/// Every rejected input is reported as a vantor::MessageException built from
/// one of these constants and four empty strings. identifier() of the caught
/// exception returns the very pointer defined here, so a handler may compare
/// pointers or text (std::strcmp) alike:
///
/// \code{.cpp}
///   catch (const vantor::MessageException& e) {
///       if (e.identifier() == simulation_base::message_id::kTspanTimePointsTooFew) ...
///   }
/// \endcode
#ifndef SIMULATION_BASE_MESSAGE_IDENTIFIERS_HPP
#define SIMULATION_BASE_MESSAGE_IDENTIFIERS_HPP

#include "simulation_base/export.hpp"

namespace simulation_base::message_id {

/// "simulation_base:types:FixedVector:InconsistentSize": two vector operands
/// of different lengths (throwInconsistentSizeException, the dense kernels).
SIMULATION_BASE_EXPORT extern const char* const kFixedVectorInconsistentSize;

/// SparsityPattern's validating constructor, in the order it tests:
/// "...:SparsityPattern:ColumnIndexVectorInconsistentLength": jc does not hold n + 1 entries.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternColumnIndexVectorInconsistentLength;
/// "...:SparsityPattern:RowIndexVectorTooLong": ir is longer than m * n.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternRowIndexVectorTooLong;
/// "...:SparsityPattern:ColumnIndexNotStartingWithZero": jc[0] is not 0.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternColumnIndexNotStartingWithZero;
/// "...:SparsityPattern:ColumnIndexDecreasingOrder": jc[c + 1] < jc[c].
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternColumnIndexDecreasingOrder;
/// "...:SparsityPattern:ColumnIndexTooLarge": jc[c + 1] exceeds the length of ir.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternColumnIndexTooLarge;
/// "...:SparsityPattern:RowIndexInvalid": a row index outside 0 .. m - 1.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternRowIndexInvalid;
/// "...:SparsityPattern:RowIndexNotIncreasingOrder": rows of a column do not strictly increase.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternRowIndexNotIncreasingOrder;
/// "...:SparsityPattern:InconsistentDimensions": operands of a pattern union
/// whose dimensions do not fit together.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternInconsistentDimensions;
/// pattern_from_coordinates (besides kSparsityPatternRowIndexInvalid for a row
/// outside 0 .. m - 1):
/// "...:SparsityPattern:CoordinateVectorsInconsistentLength": the row and
/// column vectors hold different numbers of entries.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternCoordinateVectorsInconsistentLength;
/// "...:SparsityPattern:ColumnIndexInvalid": a column index outside 0 .. n - 1.
SIMULATION_BASE_EXPORT extern const char* const kSparsityPatternColumnIndexInvalid;

/// Tspan's validating constructors:
/// "...:Tspan:TimePointsTooFew": fewer than two time points.
SIMULATION_BASE_EXPORT extern const char* const kTspanTimePointsTooFew;
/// "...:Tspan:TimePointsNotUnique": two neighbouring time points compare equal.
SIMULATION_BASE_EXPORT extern const char* const kTspanTimePointsNotUnique;
/// "...:Tspan:TimePointsNotMonotonic": a step runs against the span's direction.
SIMULATION_BASE_EXPORT extern const char* const kTspanTimePointsNotMonotonic;

}  // namespace simulation_base::message_id

#endif  // SIMULATION_BASE_MESSAGE_IDENTIFIERS_HPP
