// SPDX-License-Identifier: Apache-2.0
// What the running CPU can run, read here independently of the library's
// own test (kernels::runningCpu), so that the suite can check the library's
// choice and its availability tests against it.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_CPU_FEATURES_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_CPU_FEATURES_HPP

#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace simulation_base::testing {

struct CpuFacts {
    bool avx = false;      // AVX instructions, and the OS saves the YMM registers
    bool avx2 = false;     // AVX2 instructions, and the OS saves the YMM registers
    bool avx512f = false;  // AVX-512F, and the OS saves the ZMM and mask registers
};

// On x86-64: CPUID leaf 7 for the instructions, CPUID leaf 1 (OSXSAVE) and
// XCR0 for whether the operating system saves the registers they use; an
// instruction set whose registers the OS does not save is not usable.
inline CpuFacts readCpuFacts() {
    CpuFacts facts;
#if defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return facts;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    std::uint64_t xcr0 = 0;
    if (osxsave) {
        unsigned low = 0, high = 0;
        __asm__ __volatile__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        xcr0 = (std::uint64_t{high} << 32) | low;
    }
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;  // SSE and AVX state
    facts.avx = (ecx & (1u << 28)) != 0 && ymmSaved;
    if (__get_cpuid_max(0, nullptr) < 7) return facts;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const bool zmmSaved = (xcr0 & 0xE6) == 0xE6;  // and opmask, ZMM_Hi256, Hi16_ZMM
    facts.avx2 = (ebx & (1u << 5)) != 0 && ymmSaved;
    facts.avx512f = (ebx & (1u << 16)) != 0 && zmmSaved;
#endif
    return facts;
}

// Whether the CPU can run the library's path of this name; nothing when the
// name is not one this file knows (a new path needs its rule here).
inline std::optional<bool> cpuRunsPath(const char* name, const CpuFacts& facts = readCpuFacts()) {
    if (std::strcmp(name, "portable") == 0) return true;
#if defined(__x86_64__)
    if (std::strcmp(name, "avx2") == 0) return facts.avx2;
    if (std::strcmp(name, "avx512") == 0) return facts.avx512f;
#else
    static_cast<void>(facts);
#endif
    return std::nullopt;
}

}  // namespace simulation_base::testing

// For the test files, unqualified (see test_names.hpp).
using simulation_base::testing::CpuFacts;
using simulation_base::testing::cpuRunsPath;
using simulation_base::testing::readCpuFacts;

#endif  // SIMULATION_BASE_TESTS_SUPPORT_CPU_FEATURES_HPP
