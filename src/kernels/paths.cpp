// SPDX-License-Identifier: Apache-2.0
// Every operation of list.hpp, compiled once per instruction-set path, and
// the CPU test that says which paths the running CPU can take.
//
// A path's functions carry a target attribute, so this one translation unit
// holds every path and the build needs no per-file flags. Nothing here runs
// before main: dispatch.cpp chooses on first use.
#include "kernels/paths.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include "kernels/bodies.hpp"
#include "kernels/indices.hpp"
#include "kernels/scans.hpp"

namespace simulation_base::kernels {

#if SIMULATION_BASE_KERNELS_X86_64
namespace {
// AMD's family number of the running CPU (base family plus extended family,
// CPUID leaf 1), or 0 for a CPU of another maker.
unsigned amdFamily() noexcept {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0) return 0;
    // "AuthenticAMD" in EBX, EDX, ECX.
    if (ebx != 0x68747541u || edx != 0x69746E65u || ecx != 0x444D4163u) return 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
    const unsigned base = (eax >> 8) & 0xFu;
    return base == 0xFu ? base + ((eax >> 20) & 0xFFu) : base;
}
}  // namespace
#endif

namespace common {
void power(double* x, std::size_t n, double p) { body::power(x, n, p); }
double dot(const double* x, const double* y, std::size_t n) { return body::dot(x, y, n); }
}  // namespace common

// __builtin_cpu_init only fills the compiler runtime's record of the CPU,
// the same values however often and from whatever thread it runs.
CpuFeatures runningCpu() noexcept {
    CpuFeatures cpu;
#if SIMULATION_BASE_KERNELS_X86_64
    __builtin_cpu_init();
    cpu.avx2 = __builtin_cpu_supports("avx2") != 0;
    cpu.avx512f = __builtin_cpu_supports("avx512f") != 0;
    cpu.fullWidth512 = cpu.avx512f && amdFamily() >= 0x1Au;
#endif
    return cpu;
}

// The functions of one path: each kernel body and each scan instantiated
// for the path's vector type Vector, each index move for the unsigned 64-bit
// vector of the same width, compiled with the path's target
// attribute SIMULATION_BASE_PATH_TARGET (empty for portable). One definition
// for all paths, so the paths cannot drift apart. (`parameters` and
// `arguments` arrive in their parentheses, as the lists write them.)
// NOLINTBEGIN(bugprone-macro-parentheses)
#define SIMULATION_BASE_DEFINE_KERNEL(name, work, Result, parameters, arguments) \
    SIMULATION_BASE_PATH_TARGET Result name parameters { return body::name<Vector> arguments; }
#define SIMULATION_BASE_DEFINE_SCAN(name, work, Result, parameters, arguments) \
    SIMULATION_BASE_PATH_TARGET Result name parameters { return scan::name<Vector> arguments; }
#define SIMULATION_BASE_DEFINE_INDEX_MOVE(name, work, Result, parameters, arguments) \
    SIMULATION_BASE_PATH_TARGET Result name parameters {                             \
        return index::name<BitsOf<Vector>> arguments;                                \
    }
// NOLINTEND(bugprone-macro-parentheses)
#define SIMULATION_BASE_DEFINE_PATH(path, VectorType, availability) \
    namespace path {                                                \
    using Vector = VectorType;                                      \
    SIMULATION_BASE_KERNEL_LIST(SIMULATION_BASE_DEFINE_KERNEL)      \
    SIMULATION_BASE_SCAN_LIST(SIMULATION_BASE_DEFINE_SCAN)          \
    SIMULATION_BASE_INDEX_LIST(SIMULATION_BASE_DEFINE_INDEX_MOVE)   \
    bool available() { return availability; }                       \
    }

#define SIMULATION_BASE_PATH_TARGET
SIMULATION_BASE_DEFINE_PATH(portable, Double2, true)
#undef SIMULATION_BASE_PATH_TARGET

#if SIMULATION_BASE_KERNELS_X86_64
#define SIMULATION_BASE_PATH_TARGET __attribute__((target("avx2")))
SIMULATION_BASE_DEFINE_PATH(avx2, Double4, runningCpu().avx2)
#undef SIMULATION_BASE_PATH_TARGET

#define SIMULATION_BASE_PATH_TARGET __attribute__((target("avx512f")))
SIMULATION_BASE_DEFINE_PATH(avx512, Double8, runningCpu().avx512f)
#undef SIMULATION_BASE_PATH_TARGET
#endif

#undef SIMULATION_BASE_DEFINE_PATH
#undef SIMULATION_BASE_DEFINE_INDEX_MOVE
#undef SIMULATION_BASE_DEFINE_SCAN
#undef SIMULATION_BASE_DEFINE_KERNEL

}  // namespace simulation_base::kernels
