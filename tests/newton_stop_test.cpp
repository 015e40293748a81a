// SPDX-License-Identifier: Apache-2.0
// The stopping test the dvnrminf documentation gives a Newton loop: the
// infinity norm passes over a NaN inside the update, the sum of squares
// does not.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "simulation_base/dense_kernels.hpp"
#include "test_names.hpp"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NewtonStop, TheInfinityNormPassesOverANaNAndTheSumOfSquaresDoesNot) {
    const struct {
        const char* name;
        std::vector<double> delta;
        bool normIsNaN;
    } rows[] = {
        {"NaN first", {kNaN, 1e-12, -1e-13}, false},
        {"NaN inside", {1e-12, kNaN, 1e-13}, false},
        {"NaN last", {1e-12, 1e-13, kNaN}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto delta = doubles(row.delta);
        EXPECT_EQ(std::isnan(dvnrminf(delta)), row.normIsNaN);
        if (!row.normIsNaN) {
            EXPECT_LT(dvnrminf(delta), 1e-10);  // the trap: "converged"
        }
        EXPECT_TRUE(std::isnan(dvdot(delta, delta)));  // the test that catches it
    }
    const auto finite = doubles({1e-12, -3e-12, 2e-12});
    EXPECT_FALSE(std::isnan(dvdot(finite, finite)));
    EXPECT_EQ(dvnrminf(finite), 3e-12);
}

}  // namespace
