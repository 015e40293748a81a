// SPDX-License-Identifier: Apache-2.0
// How an operation ends, as the reference models (the *_model.hpp files
// beside this one, shared by the test suites and the fuzz targets) predict
// it, and the library's constant for a model's identifier text. The models
// spell each identifier out as text, so that a wrong constant in the library
// cannot hide behind the same wrong constant in a model.
#ifndef SIMULATION_BASE_TESTS_MODEL_VERDICT_HPP
#define SIMULATION_BASE_TESTS_MODEL_VERDICT_HPP

#include <cstring>

#include "simulation_base/message_identifiers.hpp"

namespace simulation_base::model {

enum class Verdict {
    accepted,     // completes and returns (or builds) the model's value
    rejected,     // MessageException with the model's identifier
    lengthError,  // std::length_error "vector<T> too long"
    outOfMemory,  // the foundation library's out-of-memory exception
};

// The library's constant for an identifier text, or null when it has none.
inline const char* libraryIdentifier(const char* text) {
    namespace id = simulation_base::message_id;
    const char* const all[] = {
        id::kFixedVectorInconsistentSize,
        id::kSparsityPatternColumnIndexVectorInconsistentLength,
        id::kSparsityPatternRowIndexVectorTooLong,
        id::kSparsityPatternColumnIndexNotStartingWithZero,
        id::kSparsityPatternColumnIndexDecreasingOrder,
        id::kSparsityPatternColumnIndexTooLarge,
        id::kSparsityPatternRowIndexInvalid,
        id::kSparsityPatternRowIndexNotIncreasingOrder,
        id::kSparsityPatternInconsistentDimensions,
        id::kTspanTimePointsTooFew,
        id::kTspanTimePointsNotUnique,
        id::kTspanTimePointsNotMonotonic,
    };
    for (const char* constant : all) {
        if (std::strcmp(constant, text) == 0) return constant;
    }
    return nullptr;
}

}  // namespace simulation_base::model

#endif  // SIMULATION_BASE_TESTS_MODEL_VERDICT_HPP
