// SPDX-License-Identifier: Apache-2.0
// A program linked -static or -static-pie against the static libraries, all
// built with the stack protector on every function: the dispatch table is
// filled on the first call, after the C runtime is up (never while the
// loader applies relocations, before thread-local storage and the stack
// protector's guard exist). Runs kernels long enough to take the vectorised
// paths, validates and unites patterns and time spans (the validation scans
// go through the same table), and catches a rejection, then prints what it
// computed and exits non-zero on any difference from the expected values.
#include <cstdint>
#include <cstdio>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "vantor/message_exception.hpp"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++failures;
}

}  // namespace

int main() {
    using simulation_base::FixedVector;
    using simulation_base::SparsityPattern;
    using simulation_base::Tspan;

    // 1000 elements: the vector paths' main loops and a tail. Every value is
    // exact in double, so the sums are too.
    constexpr std::size_t n = 1000;
    FixedVector<double> x(n, 0.0);
    FixedVector<double> y(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<double>(i) - 500.0;
    simulation_base::dvaxpy(2.0, x, y);  // y = 2 x + 1
    check(y[0] == -999.0 && y[n - 1] == 999.0, "dvaxpy");
    check(simulation_base::dvdot(x, x) == 83333500.0, "dvdot");
    check(simulation_base::dvnrminf(y) == 999.0, "dvnrminf");

    // The 3-by-3 identity united with the pattern of the first column full.
    FixedVector<std::int64_t> ir(3, 0);
    FixedVector<std::int64_t> jc(4, 0);
    for (std::int64_t k = 0; k < 3; ++k) ir[static_cast<std::size_t>(k)] = k;
    jc[1] = 3;
    jc[2] = 3;
    jc[3] = 3;
    const SparsityPattern column(3, 3, ir, jc);
    const SparsityPattern united = simulation_base::combine_pattern_eye(column);
    check(column.nnz() == 3 && united.nnz() == 5, "a pattern and its union with the identity");

    FixedVector<double> points(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) points[i] = static_cast<double>(i) * 0.5;
    const Tspan span(points);
    check(span.first() == 0.0 && span.last() == 499.5, "a time span of 1000 points");

    bool rejected = false;
    try {
        points[n / 2] = points[n / 2 - 1];
        const Tspan repeated(points);
    } catch (const vantor::MessageException& e) {
        rejected = e.identifier() == simulation_base::message_id::kTspanTimePointsNotUnique;
    }
    check(rejected, "a time span with a repeated point is rejected");

    return failures == 0 ? 0 : 1;
}
