// SPDX-License-Identifier: Apache-2.0
// The dispatch table: which path of kPaths each operation takes on the
// running CPU, chosen once, on first use.
//
// Private to the library. The table is a function-local static: the first
// call from any thread fills it (the C++ runtime makes the others wait), and
// every later call reads it. Nothing is resolved while the program is being
// loaded or relocated, so the same code serves shared and static programs,
// static-pie and stack-protected builds, glibc and Windows alike.
#ifndef SIMULATION_BASE_SRC_KERNELS_DISPATCH_HPP
#define SIMULATION_BASE_SRC_KERNELS_DISPATCH_HPP

#include <cstddef>

#include "kernels/paths.hpp"

namespace simulation_base::kernels {

// The position in kPaths of the path that each operation takes.
struct Choice {
    std::size_t divide = kPortable;
    std::size_t invert = kPortable;
    std::size_t absolute = kPortable;
    std::size_t maximum = kPortable;
    std::size_t axpy = kPortable;
    std::size_t normInf = kPortable;
    std::size_t scans = kPortable;  // all four validation scans
};

// The path each operation takes on a CPU with `cpu`'s features: the one
// table of choices, from bench_dense_kernels, which runs every path beside
// the machine's limits.
//
//   operation              AVX2 only   AVX-512, split (Zen 4, Intel)   AVX-512, full width (Zen 5)
//   divide, invert         avx2        avx2                            avx512
//   absolute, maximum,
//   axpy                   avx2        avx2                            avx512
//   normInf                avx2        avx512                          avx512
//   validation scans       avx2        avx2                            avx512
//
// Division is bound by the divider wherever the operands are in cache: a
// full-width 512-bit divider does twice the work of a 256-bit one per cycle
// (Zen 5, measured: dvdiv 0.15 against 0.27 ns per element at 10^3 and
// 10^5), a split one the same work (Zen 4 halves each 512-bit divide; Intel's
// AVX-512 parts take twice as long per 512-bit divide and may lower their
// clock). The other element-wise kernels load, operate and store: in the
// first-level cache 64-byte accesses halve the instructions per element
// (Zen 5, measured: dvmax and dvaxpy 0.038 against 0.066 and 0.080 ns per
// element at 10^3), and beyond the caches every width runs at the memory's
// speed. Where 512-bit operations are split, 256-bit ones are as fast and
// keep Intel's clock. The infinity norm reads one operand and does little
// with it; on any CPU with AVX-512 only 64-byte loads keep up with the
// caches' read bandwidth. The validation scans need AVX2's 64-bit vector
// comparison; at full width 512-bit compares shorten them by a fifth to a
// third (Zen 5, bench_heap: a SparsityPattern of 10^6 entries validated in
// 2.1 times its two copies against 2.5, full_pattern(1000, 1000) in 1.1
// times its writes and copies against 1.3, Tspan of 10^6 points in 1.7
// times its copy against 1.8).
inline Choice choose(const CpuFeatures& cpu) noexcept {
    Choice choice;
#if SIMULATION_BASE_KERNELS_X86_64
    if (cpu.avx2) {
        choice.divide = choice.invert = choice.absolute = kAvx2;
        choice.maximum = choice.axpy = choice.normInf = choice.scans = kAvx2;
    }
    if (cpu.avx512f) choice.normInf = kAvx512;
    if (cpu.fullWidth512) {
        choice.divide = choice.invert = choice.absolute = kAvx512;
        choice.maximum = choice.axpy = choice.scans = kAvx512;
    }
#else
    static_cast<void>(cpu);
#endif
    return choice;
}

// The table of function pointers that `choice` describes.
inline Path bind(const Choice& choice) noexcept {
    const Path& scans = kPaths[choice.scans];
    return Path{"dispatch",
                portable::available,
                kPaths[choice.divide].divide,
                kPaths[choice.invert].invert,
                kPaths[choice.absolute].absolute,
                kPaths[choice.maximum].maximum,
                kPaths[choice.axpy].axpy,
                kPaths[choice.normInf].normInf,
                scans.anyDecreasing,
                scans.scanRows,
                scans.descentsAtStarts,
                scans.allStepsHold};
}

// The table for the running CPU.
inline const Path& dispatch() noexcept {
    static const Path table = bind(choose(runningCpu()));
    return table;
}

}  // namespace simulation_base::kernels

#endif  // SIMULATION_BASE_SRC_KERNELS_DISPATCH_HPP
