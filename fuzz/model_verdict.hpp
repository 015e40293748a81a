// SPDX-License-Identifier: Apache-2.0
// How an operation ends, as the fuzz models predict it.
#ifndef SIMULATION_BASE_FUZZ_MODEL_VERDICT_HPP
#define SIMULATION_BASE_FUZZ_MODEL_VERDICT_HPP

namespace simulation_base::fuzz {

enum class Verdict {
    accepted,     // completes and returns (or builds) the model's value
    rejected,     // MessageException with the model's identifier
    lengthError,  // std::length_error "vector<T> too long"
    outOfMemory,  // the foundation library's out-of-memory exception
};

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_MODEL_VERDICT_HPP
