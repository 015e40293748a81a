// SPDX-License-Identifier: Apache-2.0
// The dispatch table: which path of kPaths each operation takes, for each
// kind of CPU the choice tells apart, all computed while compiling; the
// running CPU's is picked on first use and published with one atomic store.
//
// There is no initialisation guard and no lock: a thread that finds no table
// yet asks the CPU and stores the address of the constant table for it, so
// racing threads store the same address, a signal handler that calls a
// kernel during a first call simply asks the CPU again, and a fork child
// never waits for a thread it does not have. Nothing is resolved while the
// program is loaded or relocated, so the same code serves shared and static
// programs, static-pie and stack-protected builds, glibc and Windows alike.
#include "kernels/dispatch.hpp"

#include <atomic>
#include <cstddef>

#include "kernels/paths.hpp"

namespace simulation_base::kernels {

namespace {

// The kinds of CPU that take different paths.
enum class CpuKind : unsigned char {
    baseline,        // no path but the portable one
    avx2,            // AVX2, no AVX-512F
    avx512Split,     // AVX-512F run as two 256-bit halves (Zen 4) or slower (Intel)
    avx512FullWidth  // AVX-512F at full width, divides included (Zen 5)
};
constexpr std::size_t kCpuKinds = 4;

CpuKind kindOf(const CpuFeatures& cpu) noexcept {
#if SIMULATION_BASE_KERNELS_X86_64
    if (cpu.avx512f && cpu.fullWidth512) return CpuKind::avx512FullWidth;
    if (cpu.avx512f) return CpuKind::avx512Split;
    if (cpu.avx2) return CpuKind::avx2;
#else
    static_cast<void>(cpu);
#endif
    return CpuKind::baseline;
}

// The path each kind of work takes on each kind of CPU, as measured by
// bench_dense_kernels (every path beside the machine's limits) and, for the
// scans, bench_patterns:
//
//   work        AVX2 only   AVX-512, split   AVX-512, full width
//   division    avx2        avx2             avx512
//   streaming   avx2        avx2             avx512
//   reading     avx2        avx512           avx512
//   scan        avx2        avx2             avx512
//
// Division is bound by the divider wherever the operands are in cache: a
// full-width 512-bit divider does twice the work of a 256-bit one per cycle,
// a split one the same work. Streaming kernels in the first-level cache
// take half the instructions per element with 64-byte accesses, and beyond
// the caches every width runs at the memory's speed; where 512-bit
// operations are split, 256-bit ones are as fast and keep Intel's clock.
// The infinity norm reads one operand and does little with it: on any CPU
// with AVX-512 only 64-byte loads keep up with the caches. The scans need
// AVX2's 64-bit vector comparison, and 512-bit compares shorten them only at
// full width.
constexpr PathId choose(CpuKind cpu, Work work) {
#if SIMULATION_BASE_KERNELS_X86_64
    switch (cpu) {
        case CpuKind::baseline:
            return PathId::portable;
        case CpuKind::avx2:
            return PathId::avx2;
        case CpuKind::avx512Split:
            return work == Work::reading ? PathId::avx512 : PathId::avx2;
        case CpuKind::avx512FullWidth:
            return PathId::avx512;
    }
#else
    static_cast<void>(cpu);
    static_cast<void>(work);
#endif
    return PathId::portable;
}

// What the choice must hold, checked here while compiling: no kind of CPU
// is given a path that needs an instruction set it lacks, and a CPU with
// none of them takes the portable path for every kind of work.
constexpr bool cpuRuns([[maybe_unused]] CpuKind cpu, PathId path) {
    switch (path) {
        case PathId::portable:
            return true;
#if SIMULATION_BASE_KERNELS_X86_64
        case PathId::avx2:
            return cpu != CpuKind::baseline;
        case PathId::avx512:
            return cpu == CpuKind::avx512Split || cpu == CpuKind::avx512FullWidth;
#endif
    }
    return false;
}

constexpr bool everyChoiceRuns() {
    for (std::size_t cpu = 0; cpu < kCpuKinds; ++cpu) {
        for (std::size_t work = 0; work < kWorkKinds; ++work) {
            const auto kind = static_cast<CpuKind>(cpu);
            if (!cpuRuns(kind, choose(kind, static_cast<Work>(work)))) return false;
        }
    }
    return true;
}
static_assert(everyChoiceRuns(), "a kind of CPU is given a path it cannot run");

constexpr bool baselineTakesPortable() {
    for (std::size_t work = 0; work < kWorkKinds; ++work) {
        if (choose(CpuKind::baseline, static_cast<Work>(work)) != PathId::portable) return false;
    }
    return true;
}
static_assert(baselineTakesPortable(), "a CPU without AVX2 must take the portable path");

// The table of function pointers for a kind of CPU.
constexpr Path bind(CpuKind cpu) {
    Path table = pathOf(PathId::portable);
    table.name = "dispatch";
#define SIMULATION_BASE_BIND(name, work, Result, parameters, arguments) \
    table.name = pathOf(choose(cpu, Work::work)).name;
    SIMULATION_BASE_PATH_OPERATIONS(SIMULATION_BASE_BIND)
#undef SIMULATION_BASE_BIND
    return table;
}

constexpr Path kTables[kCpuKinds] = {bind(CpuKind::baseline), bind(CpuKind::avx2),
                                     bind(CpuKind::avx512Split), bind(CpuKind::avx512FullWidth)};

}  // namespace

// Constant-initialised to none: no code runs for it at load.
std::atomic<const Path*> chosenTable{nullptr};

const Path& chooseTable() noexcept {
    const Path* table = &kTables[static_cast<std::size_t>(kindOf(runningCpu()))];
    chosenTable.store(table, std::memory_order_release);
    return *table;
}

}  // namespace simulation_base::kernels
