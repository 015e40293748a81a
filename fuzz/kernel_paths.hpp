// SPDX-License-Identifier: Apache-2.0
// The library's internal kernel paths, as a table the dense kernel fuzz
// target runs each of: the one file of the fuzz targets that names the
// private header's functions, so a change in how the library arranges its
// paths is met here alone.
//
// The private header lists its paths in kernels::kPaths (one entry per
// instruction set, with a test of whether this CPU has it); pow and the dot
// product have one version, in kernels::common, that every path shares. The
// fuzz target links the library's own compiled paths.
#ifndef SIMULATION_BASE_FUZZ_KERNEL_PATHS_HPP
#define SIMULATION_BASE_FUZZ_KERNEL_PATHS_HPP

#include <cstddef>
#include <vector>

#include "kernels/paths.hpp"

namespace simulation_base::fuzz {

// One internal path: its table of functions (kernels::Path, one per
// operation of src/kernels/list.hpp) and the kernels that every path shares.
struct KernelPath : kernels::Path {
    void (*power)(double* x, std::size_t n, double p);
    double (*dot)(const double* x, const double* y, std::size_t n);
};

// The paths this CPU can run.
inline std::vector<KernelPath> internalKernelPaths() {
    namespace k = simulation_base::kernels;
    std::vector<KernelPath> paths;
    for (const k::Path& path : k::kPaths) {
        if (path.available()) paths.push_back({path, k::common::power, k::common::dot});
    }
    return paths;
}

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_KERNEL_PATHS_HPP
