// SPDX-License-Identifier: Apache-2.0
// The instruction-set paths: every kernel body and validation scan compiled
// once per instruction set, and kPaths, the one list of them.
//
// Private to the library. dispatch.hpp picks one path per operation for the
// running CPU; the test suite, the benchmarks and the fuzz targets run every
// path that the CPU can run against the sequential definitions directly.
//
//   portable  every CPU: 16-byte vectors, the baseline vector ISA of each
//             64-bit target (SSE2, NEON, VSX; scalar on riscv64 and z196).
//   avx2      x86-64 only: 32-byte vectors in functions built for AVX2, to
//             be called only where the CPU has AVX2. FMA is never enabled.
//   avx512    x86-64 only: 64-byte vectors in functions built for AVX-512F,
//             to be called only where the CPU has it; FMA never enabled.
//
// A path's functions carry a target attribute, so one translation unit holds
// every path and the build needs no per-file flags. Nothing here runs before
// main: the functions are chosen by dispatch() on first use.
#ifndef SIMULATION_BASE_SRC_KERNELS_PATHS_HPP
#define SIMULATION_BASE_SRC_KERNELS_PATHS_HPP

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "kernels/bodies.hpp"
#include "kernels/scans.hpp"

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

#if SIMULATION_BASE_KERNELS_X86_64
// AMD's family number of the running CPU (base family plus extended family,
// CPUID leaf 1), or 0 for a CPU of another maker.
inline unsigned amdFamily() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return 0;
    // "AuthenticAMD" in EBX, EDX, ECX.
    if (ebx != 0x68747541u || edx != 0x69746E65u || ecx != 0x444D4163u) return 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    const unsigned base = (eax >> 8) & 0xFu;
    return base == 0xFu ? base + ((eax >> 20) & 0xFFu) : base;
}
#endif

// Asked of the CPU (and, for the vector registers, of the operating system)
// each time; dispatch() asks once. Safe at any time after the C runtime has
// started: nothing here runs during relocation.
inline CpuFeatures runningCpu() noexcept {
    CpuFeatures cpu;
#if SIMULATION_BASE_KERNELS_X86_64
    __builtin_cpu_init();
    cpu.avx2 = __builtin_cpu_supports("avx2") != 0;
    cpu.avx512f = __builtin_cpu_supports("avx512f") != 0;
    cpu.fullWidth512 = cpu.avx512f && amdFamily() >= 0x1Au;
#endif
    return cpu;
}

// One path: its name, whether the running CPU can run it, and its functions.
// The dispatch table (dispatch.hpp) has the same shape, each member taken
// from the path chosen for it.
struct Path {
    const char* name;
    bool (*available)();
    // The dense kernels with one version per instruction set. dvpow, dvdot
    // and dvnrm2 have one version for every CPU (namespace common).
    void (*divide)(const double* x, double* y, std::size_t n);
    void (*invert)(double* x, std::size_t n);
    void (*absolute)(double* x, std::size_t n);
    void (*maximum)(const double* x, double* y, std::size_t n);
    void (*axpy)(double a, const double* x, double* y, std::size_t n);
    double (*normInf)(const double* x, std::size_t n);
    // The validation scans of SparsityPattern and Tspan.
    std::uint64_t (*anyDecreasing)(const std::int64_t* jc, std::uint64_t n);
    scan::RowScan (*scanRows)(const std::int64_t* ir, std::uint64_t nnz, std::uint64_t m);
    std::uint64_t (*descentsAtStarts)(const std::int64_t* ir, const std::int64_t* jc,
                                      std::uint64_t n, std::uint64_t nnz);
    bool (*allStepsHold)(const double* t, std::size_t n, double d);
};

// The functions of one path: each body instantiated for the vector type R
// and compiled with the path's target attribute (empty for portable). One
// definition for all paths, so the paths cannot drift apart.
#define SIMULATION_BASE_PATH_FUNCTIONS(TARGET, R)                                                \
    TARGET inline void divide(const double* x, double* y, std::size_t n) {                       \
        body::divide<R>(x, y, n);                                                                \
    }                                                                                            \
    TARGET inline void invert(double* x, std::size_t n) { body::invert<R>(x, n); }               \
    TARGET inline void absolute(double* x, std::size_t n) { body::absolute<R>(x, n); }           \
    TARGET inline void maximum(const double* x, double* y, std::size_t n) {                      \
        body::maximum<R>(x, y, n);                                                               \
    }                                                                                            \
    TARGET inline void axpy(double a, const double* x, double* y, std::size_t n) {               \
        body::axpy<R>(a, x, y, n);                                                               \
    }                                                                                            \
    TARGET inline double normInf(const double* x, std::size_t n) {                               \
        return body::normInf<R>(x, n);                                                           \
    }                                                                                            \
    TARGET inline std::uint64_t anyDecreasing(const std::int64_t* jc, std::uint64_t n) {         \
        return scan::anyDecreasing(jc, n);                                                       \
    }                                                                                            \
    TARGET inline scan::RowScan scanRows(const std::int64_t* ir, std::uint64_t nnz,              \
                                         std::uint64_t m) {                                      \
        return scan::rows(ir, nnz, m);                                                           \
    }                                                                                            \
    TARGET inline std::uint64_t descentsAtStarts(const std::int64_t* ir, const std::int64_t* jc, \
                                                 std::uint64_t n, std::uint64_t nnz) {           \
        return scan::descentsAtStarts(ir, jc, n, nnz);                                           \
    }                                                                                            \
    TARGET inline bool allStepsHold(const double* t, std::size_t n, double d) {                  \
        return scan::allStepsHold(t, n, d);                                                      \
    }

#define SIMULATION_BASE_PATH_ENTRY(path)                                                   \
    {                                                                                      \
#path, path::available, path::divide, path::invert, path::absolute, path::maximum, \
            path::axpy, path::normInf, path::anyDecreasing, path::scanRows,                \
            path::descentsAtStarts, path::allStepsHold                                     \
    }

namespace portable {
SIMULATION_BASE_PATH_FUNCTIONS(, Double2)
inline bool available() { return true; }
}  // namespace portable

#if SIMULATION_BASE_KERNELS_X86_64
namespace avx2 {
SIMULATION_BASE_PATH_FUNCTIONS(__attribute__((target("avx2"))), Double4)
inline bool available() { return runningCpu().avx2; }
}  // namespace avx2

namespace avx512 {
SIMULATION_BASE_PATH_FUNCTIONS(__attribute__((target("avx512f"))), Double8)
inline bool available() { return runningCpu().avx512f; }
}  // namespace avx512
#endif

// Every path compiled for this architecture, the portable one first. A path
// may be called only where available() holds.
inline const Path kPaths[] = {
    SIMULATION_BASE_PATH_ENTRY(portable),
#if SIMULATION_BASE_KERNELS_X86_64
    SIMULATION_BASE_PATH_ENTRY(avx2),
    SIMULATION_BASE_PATH_ENTRY(avx512),
#endif
};

#undef SIMULATION_BASE_PATH_ENTRY
#undef SIMULATION_BASE_PATH_FUNCTIONS

// Positions in kPaths, for the choice in dispatch.hpp.
constexpr std::size_t kPortable = 0;
#if SIMULATION_BASE_KERNELS_X86_64
constexpr std::size_t kAvx2 = 1;
constexpr std::size_t kAvx512 = 2;
#endif

}  // namespace simulation_base::kernels

#endif  // SIMULATION_BASE_SRC_KERNELS_PATHS_HPP
