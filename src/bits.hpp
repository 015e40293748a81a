// SPDX-License-Identifier: Apache-2.0
// The bits of a double and back. The kernels work on sign bits and find NaNs
// by the bits; the tests and fuzz models compare every result by its bits,
// never with a tolerance, so NaN payloads and signed zeros are told apart.
#ifndef SIMULATION_BASE_SRC_BITS_HPP
#define SIMULATION_BASE_SRC_BITS_HPP

#include <cstdint>
#include <cstring>

namespace simulation_base::bitwise {

inline std::uint64_t bitsOf(double v) noexcept {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline double fromBits(std::uint64_t b) noexcept {
    double v = 0.0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

}  // namespace simulation_base::bitwise

#endif  // SIMULATION_BASE_SRC_BITS_HPP
