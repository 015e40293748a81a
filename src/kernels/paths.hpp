// SPDX-License-Identifier: Apache-2.0
// The instruction-set paths: every operation of list.hpp compiled once per
// instruction set (in paths.cpp), and kPaths, the table of them.
//
// Private to the library. dispatch.cpp picks one path per operation for the
// running CPU; the test suite, the benchmarks and the fuzz target run every
// path that the CPU can run against the sequential definitions, through
// kPaths (they link the same compiled paths as the library, the object
// library simulation_base_kernel_paths).
//
//   portable  every CPU: 16-byte vectors, the baseline vector ISA of each
//             64-bit target (SSE2, NEON, VSX; scalar on riscv64 and z196).
//   avx2      x86-64 only: 32-byte vectors in functions built for AVX2, to
//             be called only where the CPU has AVX2. FMA is never enabled.
//   avx512    x86-64 only: 64-byte vectors in functions built for AVX-512F,
//             to be called only where the CPU has it; FMA never enabled.
#ifndef SIMULATION_BASE_SRC_KERNELS_PATHS_HPP
#define SIMULATION_BASE_SRC_KERNELS_PATHS_HPP

#include <cstddef>

#include "kernels/list.hpp"

namespace simulation_base::kernels {

// What the running CPU offers of the instruction sets that some path needs.
struct CpuFeatures {
    bool avx2 = false;
    bool avx512f = false;
    // Whether the CPU runs 512-bit operations at full width, divides
    // included: AMD's Zen 5 (family 1Ah) and later. Zen 4 splits each into
    // two 256-bit halves, and the Intel parts with AVX-512 divide 512 bits in
    // twice the time of 256 and may lower their clock for 512-bit work.
    bool fullWidth512 = false;
};

// The kernels with one version for every CPU: dvpow's element-wise call of
// pow, and the dot product in index order (bodies.hpp).
namespace common {
void power(double* x, std::size_t n, double p);
double dot(const double* x, const double* y, std::size_t n);
}  // namespace common

// Asked of the CPU (and, for the vector registers, of the operating system)
// on each call, with no lock and no state of its own, so that it is safe in
// a signal handler and in a fork child.
CpuFeatures runningCpu() noexcept;

// The declarations of one path's functions, and its row of kPaths.
#define SIMULATION_BASE_DECLARE_OPERATION(name, work, Result, parameters, arguments) \
    Result name parameters;
#define SIMULATION_BASE_ROW_MEMBER(name, work, Result, parameters, arguments) , name
#define SIMULATION_BASE_DECLARE_PATH(path)                                                         \
    namespace path {                                                                               \
    bool available();                                                                              \
    SIMULATION_BASE_PATH_OPERATIONS(SIMULATION_BASE_DECLARE_OPERATION)                             \
    constexpr Path kRow = {#path,                                                                  \
                           available SIMULATION_BASE_PATH_OPERATIONS(SIMULATION_BASE_ROW_MEMBER)}; \
    }

SIMULATION_BASE_DECLARE_PATH(portable)
#if SIMULATION_BASE_KERNELS_X86_64
SIMULATION_BASE_DECLARE_PATH(avx2)
SIMULATION_BASE_DECLARE_PATH(avx512)
#endif

#undef SIMULATION_BASE_DECLARE_PATH
#undef SIMULATION_BASE_ROW_MEMBER
#undef SIMULATION_BASE_DECLARE_OPERATION

// Every path compiled for this architecture, the portable one first, in the
// order of PathId. A path may be called only where available() holds.
enum class PathId : unsigned char {
    portable,
#if SIMULATION_BASE_KERNELS_X86_64
    avx2,
    avx512,
#endif
};
inline constexpr Path kPaths[] = {
    portable::kRow,
#if SIMULATION_BASE_KERNELS_X86_64
    avx2::kRow,
    avx512::kRow,
#endif
};

constexpr const Path& pathOf(PathId id) { return kPaths[static_cast<std::size_t>(id)]; }

}  // namespace simulation_base::kernels

#endif  // SIMULATION_BASE_SRC_KERNELS_PATHS_HPP
