// SPDX-License-Identifier: Apache-2.0
// The dense kernels' sequential definitions, bit comparisons, and the
// instruction-set paths as one table, for the suites that run every path
// against the definitions.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_KERNEL_DEFINITIONS_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_KERNEL_DEFINITIONS_HPP

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_features.hpp"
#include "dense_kernels_model.hpp"
#include "kernel_rows.hpp"
#include "kernels/paths.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "test_values.hpp"

namespace simulation_base::testing {

using Vec = FixedVector<double>;

inline std::string hex(double v) {
    std::ostringstream out;
    out << std::hexfloat << v << " (0x" << std::hex << bits(v) << ")";
    return out.str();
}

inline ::testing::AssertionResult sameBits(double got, double want) {
    if (bits(got) == bits(want)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
}

inline ::testing::AssertionResult sameBits(const Vec& got, const Vec& want) {
    if (got.size() != want.size()) {
        return ::testing::AssertionFailure() << "length " << got.size() << ", want " << want.size();
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (bits(got[i]) != bits(want[i])) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": got " << hex(got[i]) << ", want " << hex(want[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// --- The sequential definitions, one operation at a time in index order. ---
// The one set of them, on raw arrays, is dense_kernels_model.hpp, which the
// fuzz target checks every path against too; these apply it to FixedVectors. The tests
// are compiled with -ffp-contract=off, so a * x + y is a rounded product and
// then a rounded sum; each runs in the rounding mode of its caller (a file
// that changes the mode is compiled with -frounding-math, so nothing is
// folded or moved across the change).

inline void seqDiv(const Vec& x, Vec& y) { fuzz::model::divide(x.data(), y.data(), x.size()); }
inline void seqInv(Vec& x) { fuzz::model::invert(x.data(), x.size()); }
inline void seqPow(Vec& x, double p) { fuzz::model::power(x.data(), x.size(), p); }
inline void seqAbs(Vec& x) { fuzz::model::absolute(x.data(), x.size()); }
inline void seqMax(const Vec& x, Vec& y) { fuzz::model::maximum(x.data(), y.data(), x.size()); }
inline void seqAxpy(double a, const Vec& x, Vec& y) {
    fuzz::model::axpy(a, x.data(), y.data(), x.size());
}
inline double seqDot(const Vec& x, const Vec& y) {
    return fuzz::model::dot(x.data(), y.data(), y.size());
}
inline double seqNrminf(const Vec& x) { return fuzz::model::normInf(x.data(), x.size()); }

// --- Instruction-set paths. ---
// "library" is the exported entry points, whichever path the library chose
// for this CPU; the others call one path of src/kernels/paths.hpp
// directly (the library's compiled paths): every path compiled for this
// architecture, each run where the CPU has it. dvpow, dvdot and dvnrm2 have
// one version for all CPUs.

struct KernelPath {
    const char* name;
    const simulation_base::kernels::Path* raw;  // nullptr: the exported entry points

    bool available() const { return raw == nullptr || raw->available(); }
    // One kernel of kKernelRows on this path, called as the row says.
    double run(const KernelRow& row, double a, const Vec& x, Vec& y) const {
        const std::size_t n = row.shape == Shape::inPlace ? y.size() : x.size();
        return raw ? row.path(*raw, a, x.data(), y.data(), n) : row.entry(a, x, y);
    }
    void div(const Vec& x, Vec& y) const {
        raw ? raw->divide(x.data(), y.data(), x.size()) : simulation_base::dvdiv(x, y);
    }
    void inv(Vec& x) const { raw ? raw->invert(x.data(), x.size()) : simulation_base::dvinv(x); }
    void abs(Vec& x) const { raw ? raw->absolute(x.data(), x.size()) : simulation_base::dvabs(x); }
    void max(const Vec& x, Vec& y) const {
        raw ? raw->maximum(x.data(), y.data(), x.size()) : simulation_base::dvmax(x, y);
    }
    void axpy(double a, const Vec& x, Vec& y) const {
        raw ? raw->axpy(a, x.data(), y.data(), x.size()) : simulation_base::dvaxpy(a, x, y);
    }
    double nrminf(const Vec& x) const {
        return raw ? raw->normInf(x.data(), x.size()) : simulation_base::dvnrminf(x);
    }
};

inline std::vector<KernelPath> allPaths() {
    std::vector<KernelPath> paths = {{"library", nullptr}};
    for (const simulation_base::kernels::Path& raw : simulation_base::kernels::kPaths)
        paths.push_back({raw.name, &raw});
    return paths;
}

inline void PrintTo(const KernelPath& path, std::ostream* out) { *out << path.name; }

// For the SetUp of a test over paths: a path is left out (skipped) only
// where the CPU, asked independently, lacks its instructions. A path that
// reports itself unavailable on a CPU that has them (the portable one above
// all) fails, so that no wrong availability test can make the path tests
// skip and the run pass.
inline void skipUnlessTheCpuRuns(const KernelPath& path) {
    if (path.raw == nullptr) return;
    const std::optional<bool> runs = cpuRunsPath(path.name);
    ASSERT_TRUE(runs.has_value()) << "no independent test for the path " << path.name;
    ASSERT_EQ(path.available(), *runs) << path.name << ": available() disagrees with the CPU";
    if (!*runs) GTEST_SKIP() << "the CPU lacks " << path.name;
}

}  // namespace simulation_base::testing

// For the test files, unqualified (see test_names.hpp).
using simulation_base::testing::allPaths;
using simulation_base::testing::hex;
using simulation_base::testing::KernelPath;
using simulation_base::testing::KernelRow;
using simulation_base::testing::kKernelRows;
using simulation_base::testing::NaNBits;
using simulation_base::testing::sameBits;
using simulation_base::testing::seqAbs;
using simulation_base::testing::seqAxpy;
using simulation_base::testing::seqDiv;
using simulation_base::testing::seqDot;
using simulation_base::testing::seqInv;
using simulation_base::testing::seqMax;
using simulation_base::testing::seqNrminf;
using simulation_base::testing::seqPow;
using simulation_base::testing::Shape;
using simulation_base::testing::skipUnlessTheCpuRuns;

#endif  // SIMULATION_BASE_TESTS_SUPPORT_KERNEL_DEFINITIONS_HPP
