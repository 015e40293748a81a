// SPDX-License-Identifier: Apache-2.0
// The bits of a double and back, for the models and targets that compare
// results bit for bit.
#ifndef SIMULATION_BASE_FUZZ_MODEL_BITS_HPP
#define SIMULATION_BASE_FUZZ_MODEL_BITS_HPP

#include <cstdint>
#include <cstring>

namespace simulation_base::fuzz::model {

inline std::uint64_t bitsOf(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline double fromBits(std::uint64_t bits) {
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

}  // namespace simulation_base::fuzz::model

#endif  // SIMULATION_BASE_FUZZ_MODEL_BITS_HPP
