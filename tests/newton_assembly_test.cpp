// SPDX-License-Identifier: Apache-2.0
// The Newton matrix's arithmetic, M = I - gamma * J on combine_pattern_eye(J),
// against its definition bit for bit, on every target (no SUNDIALS needed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "float_modes.hpp"
#include "newton_assembly.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "test_values.hpp"

namespace simulation_base {
namespace {

using sundials_detail::assemble_newton;
using sundials_detail::has_complete_diagonal;
using sundials_detail::is_newton_pattern;

using testing::bits;
using testing::patternFromPairs;

// J's value at (r, c) from its pattern and values, and whether it is there.
bool entryOf(const SparsityPattern& j, const std::vector<double>& jv, std::int64_t r,
             std::uint64_t c, double& value) {
    for (std::int64_t k = j.jc()[c]; k < j.jc()[c + 1]; ++k) {
        if (j.ir()[static_cast<std::size_t>(k)] == r) {
            value = jv[static_cast<std::size_t>(k)];
            return true;
        }
    }
    return false;
}

// Every entry of M against the definition, written out case by case.
void expectDefinition(double gamma, const SparsityPattern& j, const std::vector<double>& jv,
                      const SparsityPattern& m, const std::vector<double>& mv) {
    for (std::uint64_t c = 0; c < m.n(); ++c) {
        for (std::int64_t k = m.jc()[c]; k < m.jc()[c + 1]; ++k) {
            const std::int64_t r = m.ir()[static_cast<std::size_t>(k)];
            double jrc = 0.0;
            const bool inJ = entryOf(j, jv, r, c, jrc);
            const bool diagonal = r == static_cast<std::int64_t>(c);
            ASSERT_TRUE(inJ || diagonal) << "(" << r << ", " << c << ") is neither in J nor I";
            const double expected = !inJ ? 1.0 : diagonal ? 1.0 - gamma * jrc : -(gamma * jrc);
            EXPECT_EQ(bits(mv[static_cast<std::size_t>(k)]), bits(expected))
                << "(" << r << ", " << c << ") gamma " << gamma << " J " << jrc;
        }
    }
}

struct Case {
    const char* name;
    SparsityPattern j;
};

std::vector<Case> cases() {
    std::vector<Case> list;
    // The diagonal missing in some columns, present in others; an empty column.
    list.push_back({"mixed", patternFromPairs(4, 4, {1, 0, 1, 3, 0, 2}, {0, 1, 1, 1, 3, 2})});
    list.push_back({"no diagonal", patternFromPairs(3, 3, {1, 2, 0}, {0, 1, 2})});
    list.push_back({"diagonal only", eye_pattern(3)});
    list.push_back({"full", full_pattern(3, 3)});
    list.push_back({"empty", zero_pattern(5, 5)});
    list.push_back({"no columns", zero_pattern(0, 0)});
    return list;
}

// Values that round, overflow, give signed zeros and NaN, and are subnormal.
const std::vector<double> kValues = {
    0.1, -3.0, 0.0, -0.0, 1e300, 4.9e-324, 2.5e-310, std::numeric_limits<double>::quiet_NaN(),
    7.0, -1e-3};
const std::vector<double> kGammas = {0.0,    1.0 / 3.0, -2.0,
                                     1e-300, 1e10,      std::numeric_limits<double>::infinity()};

TEST(NewtonAssembly, EveryEntryIsItsDefinitionUnderEveryMode) {
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.name);
        const SparsityPattern m = combine_pattern_eye(test.j);
        ASSERT_TRUE(is_newton_pattern(test.j, m));
        std::vector<double> jv(static_cast<std::size_t>(test.j.nnz()));
        for (std::size_t k = 0; k < jv.size(); ++k) jv[k] = kValues[k % kValues.size()];
        for (bool nonIeee : {false, true}) {
            // Where the CPU or its emulator keeps no mode bits (valgrind),
            // there is no second leg to run.
            if (nonIeee && !testing::NonIeeeModes::settable()) continue;
            for (double gamma : kGammas) {
                std::vector<double> mv(static_cast<std::size_t>(m.nnz()) + 1, -99.0);
                if (nonIeee) {
                    testing::NonIeeeModes modes;
                    assemble_newton(gamma, test.j, jv.data(), m, mv.data());
                    EXPECT_TRUE(testing::NonIeeeModes::on());
                } else {
                    assemble_newton(gamma, test.j, jv.data(), m, mv.data());
                }
                EXPECT_EQ(mv.back(), -99.0) << "written past M's entries";
                mv.pop_back();
                expectDefinition(gamma, test.j, jv, m, mv);
            }
        }
    }
}

TEST(NewtonAssembly, OnlyTheUnionWithTheDiagonalIsANewtonPattern) {
    const SparsityPattern j = patternFromPairs(3, 3, {1, 0, 2}, {0, 1, 1});
    const SparsityPattern m = combine_pattern_eye(j);
    EXPECT_TRUE(is_newton_pattern(j, m));
    EXPECT_TRUE(is_newton_pattern(m, m));  // a J with the whole diagonal is its own
    struct Refused {
        const char* name;
        SparsityPattern j, m;
    };
    const Refused refused[] = {
        {"J itself, diagonal missing", j, j},
        {"an entry of neither", j, combine_patterns(m, patternFromPairs(3, 3, {2}, {0}))},
        {"an entry of J missing", m, eye_pattern(3)},
        {"another size", j, eye_pattern(4)},
        {"J not square", patternFromPairs(3, 2, {0, 1}, {0, 1}), eye_pattern(3)},
    };
    for (const Refused& r : refused) EXPECT_FALSE(is_newton_pattern(r.j, r.m)) << r.name;
}

TEST(NewtonAssembly, CompleteDiagonal) {
    EXPECT_TRUE(has_complete_diagonal(eye_pattern(3)));
    EXPECT_TRUE(has_complete_diagonal(full_pattern(2, 3)));
    EXPECT_TRUE(has_complete_diagonal(zero_pattern(0, 0)));
    EXPECT_FALSE(has_complete_diagonal(patternFromPairs(3, 3, {0, 2, 2}, {0, 1, 2})));
    EXPECT_FALSE(has_complete_diagonal(zero_pattern(2, 2)));
}

}  // namespace
}  // namespace simulation_base
