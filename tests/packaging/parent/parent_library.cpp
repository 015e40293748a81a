// SPDX-License-Identifier: Apache-2.0
// A library of the parent project built on top of simulation_base_types.
#include "parent_library.hpp"

#include "simulation_base/dense_kernels.hpp"

double parent_norm(std::size_t n, double value) {
    const simulation_base::FixedVector<double> x(n, value);
    return simulation_base::dvnrminf(x);
}
