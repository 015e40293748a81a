// SPDX-License-Identifier: Apache-2.0
// The instruction-set paths and the library's dispatch table, checked
// against the CPU's features as read here independently (CPUID and XCR0 on
// x86-64): the library's own CPU test, each path's availability, every
// exported operation run through the table that the library itself uses,
// and that table's first use from a signal handler and across a fork.
//
// Run again whole by the ctest entries baseline_cpu.* and avx_cpu.* under
// emulated x86-64 CPUs without AVX2 (one without AVX, one with it): there a
// table that took a path the CPU lacks stops the program with SIGILL. The
// choice itself is checked where it is made, at compile time
// (src/kernels/dispatch.cpp).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "checkers.hpp"
#include "cpu_features.hpp"
#include "kernel_definitions.hpp"
#include "kernels/paths.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"

namespace {

namespace k = simulation_base::kernels;

TEST(CpuPaths, TheLibrarysCpuTestAgreesWithCpuid) {
    const CpuFacts facts = readCpuFacts();
    const k::CpuFeatures cpu = k::runningCpu();
    EXPECT_EQ(cpu.avx2, facts.avx2);
    EXPECT_EQ(cpu.avx512f, facts.avx512f);
}

// The portable path comes first and every CPU runs it; every other path is
// available exactly where the CPU has its instructions.
TEST(CpuPaths, EveryPathIsAvailableExactlyWhereTheCpuRunsIt) {
    ASSERT_STREQ(k::pathOf(k::PathId::portable).name, "portable");
    EXPECT_TRUE(k::pathOf(k::PathId::portable).available())
        << "the portable path reports itself unavailable";
    for (const k::Path& path : k::kPaths) {
        SCOPED_TRACE(path.name);
        const std::optional<bool> runs = cpuRunsPath(path.name);
        ASSERT_TRUE(runs.has_value()) << "no independent test for this path";
        EXPECT_EQ(path.available(), *runs);
    }
}

// Every operation of the dispatch table, through the library's exported
// entry points (so through the library's own table), on operands long
// enough for every path's main loop: each gives the portable path's bits.
// On a CPU that lacks a path the table took, this stops with SIGILL.
TEST(CpuPaths, EveryOperationRunsThroughTheLibrarysTable) {
    const k::Path& portable = k::pathOf(k::PathId::portable);
    constexpr std::size_t n = 203;  // several 64-byte steps and a tail
    Vec x(n, 0.0);
    Vec y(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = 0.75 + static_cast<double>(i % 17) * 0.125 - (i % 3 == 0 ? 3.0 : 0.0);
        y[i] = 1.5 - static_cast<double>(i % 11) * 0.25;
    }
    const auto both = [&](auto library, auto path) {
        Vec got = y;
        Vec want = y;
        library(got);
        path(want);
        EXPECT_TRUE(sameBits(got, want));
    };
    both([&](Vec& r) { sb::dvdiv(x, r); }, [&](Vec& r) { portable.divide(x.data(), r.data(), n); });
    both([&](Vec& r) { sb::dvinv(r); }, [&](Vec& r) { portable.invert(r.data(), n); });
    both([&](Vec& r) { sb::dvabs(r); }, [&](Vec& r) { portable.absolute(r.data(), n); });
    both([&](Vec& r) { sb::dvmax(x, r); },
         [&](Vec& r) { portable.maximum(x.data(), r.data(), n); });
    both([&](Vec& r) { sb::dvaxpy(0.5, x, r); },
         [&](Vec& r) { portable.axpy(0.5, x.data(), r.data(), n); });
    EXPECT_TRUE(sameBits(sb::dvnrminf(x), portable.normInf(x.data(), n)));

    // The scans, through the validating constructors: a valid pattern and
    // span pass, and a fault found by the scan is named.
    sb::FixedVector<std::int64_t> ir(n, 0);
    sb::FixedVector<std::int64_t> jc(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        ir[i] = static_cast<std::int64_t>(i);
        jc[i + 1] = static_cast<std::int64_t>(i + 1);
    }
    EXPECT_EQ(sb::SparsityPattern(n, n, ir, jc).nnz(), n);
    ir[n - 1] = static_cast<std::int64_t>(n);  // out of range
    EXPECT_ANY_THROW(sb::SparsityPattern(n, n, ir, jc));
    Vec t(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<double>(i);
    EXPECT_EQ(sb::Tspan(t).last(), static_cast<double>(n - 1));
    t[n - 1] = t[n - 2];
    EXPECT_ANY_THROW(sb::Tspan{t});
}

// --- The index moves of every path against their definitions. ---
// The pattern constructor's copies, which check what they copy, and the
// builders' fills (src/kernels/indices.hpp) are vector code of each path's
// width: lengths across several vectors and every tail, and each fault at
// each position, on every path the CPU runs.

constexpr std::int64_t kI64Max = INT64_MAX;
constexpr std::int64_t kI64Min = INT64_MIN;
constexpr std::size_t kLongest = 41;  // five 64-byte vectors and a tail

std::uint64_t columnStartsFaultAsDefined(const std::vector<std::int64_t>& jc) {
    for (std::size_t k = 0; k < jc.size(); ++k) {
        if (jc[k] < 0 || (k > 0 && jc[k] < jc[k - 1])) return 1;
    }
    return 0;
}

k::scan::RowScan rowsAsDefined(const std::vector<std::int64_t>& ir, std::uint64_t m) {
    k::scan::RowScan scan{0, 0};
    for (std::size_t i = 0; i < ir.size(); ++i) {
        if (ir[i] < 0 || static_cast<std::uint64_t>(ir[i]) >= m) scan.outOfRange = 1;
        if (i > 0 && ir[i] <= ir[i - 1]) ++scan.descents;
    }
    return scan;
}

// Each path that the CPU runs, with its name in the failure message.
template <class Check>
void onEveryPathTheCpuRuns(Check check) {
    for (const k::Path& path : k::kPaths) {
        if (!path.available()) continue;
        SCOPED_TRACE(path.name);
        check(path);
    }
}

TEST(IndexMoves, ColumnStartsCopiedAndCheckedOnEveryPath) {
    onEveryPathTheCpuRuns([](const k::Path& path) {
        for (std::size_t length = 0; length <= kLongest; ++length) {
            // Non-decreasing with repeats, low and near the top of int64.
            for (const std::int64_t base : {std::int64_t{0}, kI64Max - 64}) {
                std::vector<std::int64_t> valid(length);
                for (std::size_t c = 0; c < length; ++c)
                    valid[c] = base + static_cast<std::int64_t>(c / 2);
                std::vector<std::vector<std::int64_t>> cases = {valid};
                for (std::size_t p = 0; p < length; ++p) {
                    for (const std::int64_t bad : {std::int64_t{-1}, kI64Min, valid[p] - 1}) {
                        cases.push_back(valid);
                        cases.back()[p] = bad;
                    }
                }
                for (const auto& jc : cases) {
                    std::vector<std::int64_t> copy(length + 1, 7);
                    const bool fault = columnStartsFaultAsDefined(jc) != 0;
                    EXPECT_EQ(path.copyColumnStarts(jc.data(), copy.data(), length) != 0, fault)
                        << "length " << length;
                    EXPECT_EQ(path.copyColumnStarts(jc.data(), nullptr, length) != 0, fault);
                    EXPECT_TRUE(std::equal(jc.begin(), jc.end(), copy.begin()));
                    EXPECT_EQ(copy[length], 7) << "written beyond the copy";
                }
            }
        }
    });
}

TEST(IndexMoves, RowsCopiedAndCheckedOnEveryPath) {
    onEveryPathTheCpuRuns([](const k::Path& path) {
        for (const std::uint64_t m : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{7},
                                      static_cast<std::uint64_t>(kI64Max)}) {
            for (std::size_t length = 0; length <= kLongest; ++length) {
                // Rows in range that climb and fall back (a descent where a
                // column would start), near 0 and near m.
                std::vector<std::int64_t> rows(length);
                for (std::size_t i = 0; i < length; ++i) {
                    const auto step = static_cast<std::uint64_t>(i % 5);
                    const std::uint64_t row = m == 0 ? 0 : m > 8 ? m - 5 + step : step % m;
                    rows[i] = static_cast<std::int64_t>(row);
                }
                std::vector<std::vector<std::int64_t>> cases = {rows};
                for (std::size_t p = 0; p < length; ++p) {
                    for (const std::int64_t bad :
                         {std::int64_t{-1}, kI64Min, kI64Max, static_cast<std::int64_t>(m)}) {
                        cases.push_back(rows);
                        cases.back()[p] = bad;
                    }
                }
                for (const auto& ir : cases) {
                    std::vector<std::int64_t> copy(length + 1, 7);
                    const k::scan::RowScan want = rowsAsDefined(ir, m);
                    for (std::int64_t* to : {copy.data(), static_cast<std::int64_t*>(nullptr)}) {
                        const k::scan::RowScan got = path.copyRows(ir.data(), to, length, m);
                        EXPECT_EQ(got.outOfRange != 0, want.outOfRange != 0)
                            << "m " << m << ", length " << length;
                        // The descents count only where every row is in range.
                        if (want.outOfRange == 0) {
                            EXPECT_EQ(got.descents, want.descents);
                        }
                    }
                    EXPECT_TRUE(std::equal(ir.begin(), ir.end(), copy.begin()));
                    EXPECT_EQ(copy[length], 7) << "written beyond the copy";
                }
            }
        }
    });
}

TEST(IndexMoves, FillsWriteTheirDefinitionOnEveryPath) {
    onEveryPathTheCpuRuns([](const k::Path& path) {
        for (std::size_t length = 0; length <= 3 * kLongest; ++length) {
            for (const std::uint64_t m :
                 std::initializer_list<std::uint64_t>{1, 2, 3, 5, 8, 9, 31, 32, 33, 1000}) {
                std::vector<std::int64_t> out(length + 1, -7);
                path.repeatRows(out.data(), length, m);
                for (std::size_t i = 0; i < length; ++i) {
                    ASSERT_EQ(out[i], static_cast<std::int64_t>(i % m))
                        << "repeatRows, m " << m << ", length " << length << ", entry " << i;
                }
                EXPECT_EQ(out[length], -7) << "written beyond the rows";
                out.assign(length + 1, -7);
                path.countUp(out.data(), length, m);
                for (std::size_t i = 0; i < length; ++i) {
                    ASSERT_EQ(out[i], static_cast<std::int64_t>(i * m))
                        << "countUp, step " << m << ", length " << length << ", entry " << i;
                }
                EXPECT_EQ(out[length], -7) << "written beyond the count";
            }
        }
    });
}

// Only under an emulated CPU (the ctest entries baseline_cpu.* and avx_cpu.*
// name it in SIMULATION_BASE_EMULATED_CPU): the CPU must be the one asked
// for, without AVX2, so that the portable path is the one every operation
// can take, and every other path must say it is unavailable.
TEST(EmulatedCpu, HasNoPathButThePortableOne) {
    const char* model = std::getenv("SIMULATION_BASE_EMULATED_CPU");
    if (model == nullptr) GTEST_SKIP() << "run by the ctest entries baseline_cpu.* and avx_cpu.*";
    const CpuFacts facts = readCpuFacts();
    EXPECT_EQ(facts.avx, std::strcmp(model, "qemu64") != 0) << model;
    ASSERT_FALSE(facts.avx2) << model << " has AVX2: the portable path is not exercised";
    ASSERT_FALSE(facts.avx512f) << model << " has AVX-512F";
    for (const k::Path& path : k::kPaths) {
        EXPECT_EQ(path.available(), std::strcmp(path.name, "portable") == 0) << path.name;
    }
}

#if !defined(_WIN32)
// --- The table's first use, in a fresh process each time. ---
// The test re-runs this program with SIMULATION_BASE_FIRST_USE set; the
// scenario FirstUse.Scenario then makes the process's first kernel call
// and exits 0 when everything returned.

constexpr int kTrials = 48;

// Runs this program's FirstUse.Scenario with SIMULATION_BASE_FIRST_USE =
// `scenario` and `trial`; true when it exits 0 within a few seconds.
::testing::AssertionResult runsToTheEnd(const char* scenario, int trial) {
    const pid_t child = fork();
    if (child < 0) return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    if (child == 0) {
        const std::string value = std::string(scenario) + ":" + std::to_string(trial);
        setenv("SIMULATION_BASE_FIRST_USE", value.c_str(), 1);
        const int quiet = open("/dev/null", O_WRONLY);  // the report of each trial
        if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
        execl("/proc/self/exe", "cpu_dispatch_test", "--gtest_filter=FirstUse.Scenario",
              "--gtest_brief=1", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return ::testing::AssertionFailure() << scenario << " trial " << trial << " hangs";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << scenario << " trial " << trial << ": "
           << (WIFSIGNALED(status) ? std::string("signal ") + std::to_string(WTERMSIG(status))
                                   : "exit " + std::to_string(WEXITSTATUS(status)));
}

// Under an emulator the timing means nothing, and neither qemu-user nor
// valgrind can start this program again (/proc/self/exe is the emulator).
bool underEmulation() {
#if defined(SIMULATION_BASE_TEST_UNDER_QEMU_USER)
    return true;
#else
    return std::getenv("SIMULATION_BASE_EMULATED_CPU") != nullptr || underValgrind();
#endif
}

// A timer signal set to land a few microseconds after the process's first
// kernel call begins, whose handler calls a kernel itself.
TEST(FirstUse, AKernelCalledFromASignalHandlerDuringTheFirstCall) {
    if (underEmulation())
        GTEST_SKIP() << "a timing test that starts this program again: native only";
    for (int trial = 0; trial < kTrials; ++trial) ASSERT_TRUE(runsToTheEnd("signal", trial));
}

// A fork a few microseconds after another thread's first kernel call
// begins; the child calls a kernel.
TEST(FirstUse, AForkDuringAnotherThreadsFirstCall) {
    if (underEmulation())
        GTEST_SKIP() << "a timing test that starts this program again: native only";
    for (int trial = 0; trial < kTrials; ++trial) ASSERT_TRUE(runsToTheEnd("fork", trial));
}

Vec* gHandlerOperand = nullptr;
std::atomic<int> gHandled{0};

extern "C" void callAKernel(int) {
    if (sb::dvnrminf(*gHandlerOperand) == 2.0) gHandled.fetch_add(1);
}

// The delay before the signal or the fork: 0 to 23 microseconds over the
// trials, twice, covering the first call's span.
unsigned delayOf(int trial) { return static_cast<unsigned>(trial % 24); }

void signalDuringFirstCall(int trial) {
    Vec operand(64, 2.0);
    Vec x(64, 1.0);
    Vec y(64, 3.0);
    gHandlerOperand = &operand;
    struct sigaction action {};
    action.sa_handler = callAKernel;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, nullptr), 0);
    itimerval timer{};
    timer.it_value.tv_usec = 1 + delayOf(trial);
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);
    sb::dvdiv(x, y);  // the process's first kernel call
    while (gHandled.load() == 0) {
    }  // the signal comes, late or soon, and its call returns
    EXPECT_EQ(y[0], 1.0 / 3.0);
}

void forkDuringFirstCall(int trial) {
    std::atomic<bool> calling{false};
    std::thread first([&] {
        Vec x(64, 1.0);
        calling.store(true);
        static_cast<void>(sb::dvnrminf(x));  // the process's first kernel call
    });
    while (!calling.load()) {
    }
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(delayOf(trial))) {
    }
    const pid_t child = fork();
    if (child == 0) {
        Vec x(8, -4.0);
        if (sb::dvnrminf(x) != 4.0) _exit(3);
        // Ends by exec, not exit: a thread checker would count the parent's
        // other thread, which this process never had, as leaked at exit.
        execl("/bin/true", "true", static_cast<char*>(nullptr));
        _exit(0);
    }
    first.join();
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's call failed";
}

TEST(FirstUse, Scenario) {
    const char* value = std::getenv("SIMULATION_BASE_FIRST_USE");
    if (value == nullptr) GTEST_SKIP() << "a scenario for the FirstUse tests, in a fresh process";
    const std::string scenario(value);
    const std::size_t colon = scenario.find(':');
    ASSERT_NE(colon, std::string::npos);
    const int trial = std::atoi(scenario.c_str() + colon + 1);
    if (scenario.compare(0, colon, "signal") == 0) {
        signalDuringFirstCall(trial);
    } else {
        forkDuringFirstCall(trial);
    }
}
#endif

}  // namespace
