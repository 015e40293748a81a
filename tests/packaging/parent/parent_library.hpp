// SPDX-License-Identifier: Apache-2.0
#ifndef SIMULATION_BASE_PARENT_LIBRARY_HPP
#define SIMULATION_BASE_PARENT_LIBRARY_HPP

#include <cstddef>

// The infinity norm of a vector of n copies of value.
double parent_norm(std::size_t n, double value);

#endif  // SIMULATION_BASE_PARENT_LIBRARY_HPP
