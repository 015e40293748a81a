// SPDX-License-Identifier: Apache-2.0
// The library's internal kernel paths, as a table the dense kernel fuzz
// target runs each of: the one file of the fuzz targets that names the
// private header's functions, so a change in how the library arranges its
// paths is met here alone.
//
// Today the private header has a baseline path (SSE2) and an AVX2 path for
// the element-wise kernels and the infinity norm, and one common version of
// pow and of the dot product that both use.
#ifndef SIMULATION_BASE_FUZZ_KERNEL_PATHS_HPP
#define SIMULATION_BASE_FUZZ_KERNEL_PATHS_HPP

#include <cstddef>
#include <vector>

#include "../src/dense_kernels_impl.hpp"

namespace simulation_base::fuzz {

// One internal path: every kernel on raw arrays of n elements.
struct KernelPath {
    const char* name;
    void (*divide)(const double* x, double* y, std::size_t n);
    void (*invert)(double* x, std::size_t n);
    void (*power)(double* x, std::size_t n, double p);
    void (*absolute)(double* x, std::size_t n);
    void (*maximum)(const double* x, double* y, std::size_t n);
    void (*axpy)(double a, const double* x, double* y, std::size_t n);
    double (*dot)(const double* x, const double* y, std::size_t n);
    double (*normInf)(const double* x, std::size_t n);
};

// The paths this CPU can run.
inline std::vector<KernelPath> internalKernelPaths() {
    namespace k = simulation_base::kernels;
    std::vector<KernelPath> paths = {
        {"baseline", k::baseline::divide, k::baseline::invert, k::common::power,
         k::baseline::absolute, k::baseline::maximum, k::baseline::axpy, k::common::dot,
         k::baseline::normInf},
    };
    if (__builtin_cpu_supports("avx2")) {
        paths.push_back({"avx2", k::avx2::divide, k::avx2::invert, k::common::power,
                         k::avx2::absolute, k::avx2::maximum, k::avx2::axpy, k::common::dot,
                         k::avx2::normInf});
    }
    return paths;
}

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_KERNEL_PATHS_HPP
