// SPDX-License-Identifier: Apache-2.0
// The choice of instruction-set path, checked against the CPU's features as
// read here independently (CPUID and XCR0 on x86-64): the library's own CPU
// test, each path's availability, the choice for every combination of
// features, and the dispatch table of this process. Run a second time by
// the ctest entries baseline_cpu.* under an emulated x86-64 CPU without AVX,
// where the choice must be the portable path for everything.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>

#include "cpu_features.hpp"
#include "kernels/dispatch.hpp"
#include "kernels/paths.hpp"

namespace {

namespace k = simulation_base::kernels;
using simulation_base::testing::CpuFacts;
using simulation_base::testing::cpuRunsPath;
using simulation_base::testing::readCpuFacts;

// Every function of a path, by member name.
#define SIMULATION_BASE_FOR_EACH_PATH_FUNCTION(X)                                    \
    X(divide)                                                                        \
    X(invert) X(absolute) X(maximum) X(axpy) X(normInf) X(anyDecreasing) X(scanRows) \
        X(descentsAtStarts) X(allStepsHold)

// Every operation of a choice, by member name.
#define SIMULATION_BASE_FOR_EACH_CHOICE(X) \
    X(divide) X(invert) X(absolute) X(maximum) X(axpy) X(normInf) X(scans)

TEST(CpuPaths, TheLibrarysCpuTestAgreesWithCpuid) {
    const CpuFacts facts = readCpuFacts();
    const k::CpuFeatures cpu = k::runningCpu();
    EXPECT_EQ(cpu.avx2, facts.avx2);
    EXPECT_EQ(cpu.avx512f, facts.avx512f);
}

// The portable path comes first and every CPU runs it; every other path is
// available exactly where the CPU has its instructions.
TEST(CpuPaths, EveryPathIsAvailableExactlyWhereTheCpuRunsIt) {
    ASSERT_STREQ(k::kPaths[k::kPortable].name, "portable");
    EXPECT_TRUE(k::kPaths[k::kPortable].available())
        << "the portable path reports itself unavailable";
    for (const k::Path& path : k::kPaths) {
        SCOPED_TRACE(path.name);
        const std::optional<bool> runs = cpuRunsPath(path.name);
        ASSERT_TRUE(runs.has_value()) << "no independent test for this path";
        EXPECT_EQ(path.available(), *runs);
    }
}

// For every combination of the features that a path needs, each operation
// takes a path that such a CPU runs; a CPU with none of them gets the
// portable path for everything.
TEST(CpuPaths, TheChoiceNeedsOnlyWhatTheCpuHas) {
    for (int combination = 0; combination < 4; ++combination) {
        CpuFacts facts;
        facts.avx2 = (combination & 1) != 0;
        facts.avx512f = (combination & 2) != 0;
        k::CpuFeatures cpu;
        cpu.avx2 = facts.avx2;
        cpu.avx512f = facts.avx512f;
        SCOPED_TRACE(::testing::Message()
                     << "avx2 " << facts.avx2 << ", avx512f " << facts.avx512f);
        const k::Choice choice = k::choose(cpu);
#define SIMULATION_BASE_CHECK_CHOICE(op)                                                \
    ASSERT_LT(choice.op, std::size(k::kPaths)) << #op;                                  \
    EXPECT_EQ(cpuRunsPath(k::kPaths[choice.op].name, facts), std::optional<bool>(true)) \
        << #op << " takes " << k::kPaths[choice.op].name;                               \
    if (combination == 0) {                                                             \
        EXPECT_EQ(choice.op, k::kPortable) << #op;                                      \
    }
        SIMULATION_BASE_FOR_EACH_CHOICE(SIMULATION_BASE_CHECK_CHOICE)
#undef SIMULATION_BASE_CHECK_CHOICE
    }
}

// The table this process dispatches through: every function present, the
// one the choice for this CPU names, from a path this CPU runs.
TEST(CpuPaths, TheDispatchTableHoldsTheChosenFunctions) {
    const k::Path& table = k::dispatch();
    const k::Path chosen = k::bind(k::choose(k::runningCpu()));
#define SIMULATION_BASE_CHECK_FUNCTION(f)                                             \
    {                                                                                 \
        SCOPED_TRACE(#f);                                                             \
        ASSERT_NE(table.f, nullptr) << "no function";                                 \
        EXPECT_EQ(table.f, chosen.f) << "not the chosen path's";                      \
        const char* owner = nullptr;                                                  \
        for (const k::Path& path : k::kPaths) {                                       \
            if (path.f == table.f) owner = path.name;                                 \
        }                                                                             \
        ASSERT_NE(owner, nullptr) << "a function of no path";                         \
        EXPECT_EQ(cpuRunsPath(owner), std::optional<bool>(true)) << "from " << owner; \
    }
    SIMULATION_BASE_FOR_EACH_PATH_FUNCTION(SIMULATION_BASE_CHECK_FUNCTION)
#undef SIMULATION_BASE_CHECK_FUNCTION
}

// Only under the emulated baseline CPU (the ctest entries baseline_cpu.*
// set SIMULATION_BASE_BASELINE_CPU): that CPU has no AVX2, so every
// operation must dispatch to the portable path. A CPU model with AVX2 there
// fails this test, since the portable path would not be exercised.
TEST(BaselineCpu, EveryOperationTakesThePortablePath) {
    if (std::getenv("SIMULATION_BASE_BASELINE_CPU") == nullptr) {
        GTEST_SKIP() << "run by the ctest entry baseline_cpu.dispatch, under the emulator";
    }
    const CpuFacts facts = readCpuFacts();
    ASSERT_FALSE(facts.avx2) << "the emulated CPU has AVX2: the portable path is not exercised";
    ASSERT_FALSE(facts.avx512f) << "the emulated CPU has AVX-512F";
    const k::Choice choice = k::choose(k::runningCpu());
#define SIMULATION_BASE_CHECK_PORTABLE(op) EXPECT_EQ(choice.op, k::kPortable) << #op;
    SIMULATION_BASE_FOR_EACH_CHOICE(SIMULATION_BASE_CHECK_PORTABLE)
#undef SIMULATION_BASE_CHECK_PORTABLE
    const k::Path& table = k::dispatch();
    const k::Path& portable = k::kPaths[k::kPortable];
#define SIMULATION_BASE_CHECK_PORTABLE_FUNCTION(f) EXPECT_EQ(table.f, portable.f) << #f;
    SIMULATION_BASE_FOR_EACH_PATH_FUNCTION(SIMULATION_BASE_CHECK_PORTABLE_FUNCTION)
#undef SIMULATION_BASE_CHECK_PORTABLE_FUNCTION
}

}  // namespace
