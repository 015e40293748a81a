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

// The widest path that pays, per operation, on a CPU with `cpu`'s features.
//
// The element-wise kernels take AVX2 where the CPU has it: at that width the
// bandwidth-bound ones already run at the memory system's speed (the avx512
// path, which the tests and benchmarks run too, would also halve dvdiv's and
// dvinv's time in cache on a CPU with a 512-bit divider). The infinity norm
// reads one operand and does little with it, and on a CPU with AVX-512 only
// 64-byte loads keep up with the caches' read bandwidth, so it takes AVX-512
// where the CPU has it. The validation scans need AVX2's 64-bit vector
// comparison and gain nothing from more width: they are bound by the copy
// the constructor makes just before.
inline Choice choose(const CpuFeatures& cpu) noexcept {
    Choice choice;
#if SIMULATION_BASE_KERNELS_X86_64
    if (cpu.avx2) {
        choice.divide = choice.invert = choice.absolute = kAvx2;
        choice.maximum = choice.axpy = choice.normInf = choice.scans = kAvx2;
    }
    if (cpu.avx512f) choice.normInf = kAvx512;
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
