// SPDX-License-Identifier: Apache-2.0
// Explicit time stepping of the 1-D heat equation u_t = u_xx on (0, 1) with
// u = 0 at both ends and u(0, x) = sin(pi x), whose exact solution is
// exp(-pi^2 t) sin(pi x). It shows the library as a solver author meets it:
// input checked before it reaches the library, a validated time span, the
// Jacobian's sparsity pattern built directly in compressed-sparse-column form,
// dense kernels for the steps and the error norms, and a rejected input caught
// with its identifier. (implicit_euler_example shows the pattern of I - gamma J
// holding a Newton matrix.)
//
//   diffusion_example [interior points n, 1 .. 100000, default 50]
//                     [end time, finite and > 0, default 0.1]
//
// Forward Euler needs dt <= h^2 / 2, so the step count grows with n^2 and the
// end time; runs that would take more than kMaxSteps steps are refused.
// Exit codes: 0 success, 2 input refused by the example, 1 input rejected by
// the library.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "vantor/message_exception.hpp"

#include "arguments.hpp"

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
using simulation_base::Tspan;

const double kPi = std::acos(-1.0);
constexpr long long kMaxPoints = 100000;
constexpr double kMaxSteps = 1.0e6;

// The tridiagonal pattern of the second-difference operator on n points:
// column j couples to rows j - 1, j and j + 1 where they exist.
SparsityPattern tridiagonal_pattern(std::uint64_t n) {
    const std::uint64_t entries = n == 0 ? 0 : 3 * n - 2;
    FixedVector<std::int64_t> ir(entries, 0);
    FixedVector<std::int64_t> jc(n + 1, 0);
    std::size_t k = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
        const auto column = static_cast<std::int64_t>(j);
        for (std::int64_t row = column - 1; row <= column + 1; ++row) {
            if (row >= 0 && row < static_cast<std::int64_t>(n)) ir[k++] = row;
        }
        jc[j + 1] = static_cast<std::int64_t>(k);
    }
    return SparsityPattern(n, n, ir, jc);
}

// out = A u for the matrix with pattern p and the stencil (1, -2, 1) / h^2.
void apply_laplacian(const SparsityPattern& p, double h, const FixedVector<double>& u,
                     FixedVector<double>& out) {
    out.fill(0.0);
    const FixedVector<std::int64_t>& ir = p.ir();
    const FixedVector<std::int64_t>& jc = p.jc();
    const double scale = 1.0 / (h * h);
    for (std::uint64_t j = 0; j < p.n(); ++j) {
        for (std::int64_t k = jc[j]; k < jc[j + 1]; ++k) {
            const auto row = static_cast<std::size_t>(ir[static_cast<std::size_t>(k)]);
            const double weight = row == j ? -2.0 : 1.0;
            out[row] += weight * scale * u[j];
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    long long requested = 50;
    double endTime = 0.1;
    if (argc > 3) std::fprintf(stderr, "too many arguments\n");
    if (argc > 3 ||
        (argc > 1 && !example::read_count(argv[1], "interior points", 1, kMaxPoints, requested)) ||
        (argc > 2 && !example::read_time(argv[2], "end time", endTime))) {
        std::fprintf(stderr,
                     "usage: %s [interior points 1..%lld] [end time > 0, at most %.0f steps]\n",
                     argv[0], kMaxPoints, kMaxSteps);
        return example::kBadInput;
    }
    // The heat equation cannot be run backwards (the error grows without
    // bound), so a negative end time is refused here. An end time of 0 is left
    // to the span, which rejects it with its identifier.
    if (endTime < 0.0) {
        std::fprintf(stderr, "end time: %g is negative; diffusion runs forwards only\n", endTime);
        return example::kBadInput;
    }
    const auto n = static_cast<std::uint64_t>(requested);
    const double h = 1.0 / static_cast<double>(n + 1);

    // Forward Euler is stable for dt <= h^2 / 2; take a whole number of steps
    // of at most 0.4 h^2 across the span. The count is bounded in floating
    // point first, so only a value that fits is converted to an integer.
    const double stepsNeeded = std::ceil(endTime / (0.4 * h * h));
    if (stepsNeeded > kMaxSteps) {
        std::fprintf(stderr,
                     "end time: %g needs %.3g steps of at most 0.4 h^2 with %llu points; "
                     "the limit is %.0f steps\n",
                     endTime, stepsNeeded, static_cast<unsigned long long>(n), kMaxSteps);
        return example::kBadInput;
    }

    try {
        const Tspan span(0.0, endTime);
        const SparsityPattern jacobian = tridiagonal_pattern(n);

        const auto steps = static_cast<long>(stepsNeeded);
        const double dt = span.direction() * span.distance() / static_cast<double>(steps);

        FixedVector<double> u(n, 0.0);
        for (std::uint64_t i = 0; i < n; ++i) u[i] = std::sin(kPi * h * static_cast<double>(i + 1));
        FixedVector<double> rate(n, 0.0);
        for (long step = 0; step < steps; ++step) {
            apply_laplacian(jacobian, h, u, rate);
            simulation_base::dvaxpy(dt, rate, u);  // u = u + dt * A u
        }

        FixedVector<double> error(n, 0.0);
        const double decay = std::exp(-kPi * kPi * span.last());
        for (std::uint64_t i = 0; i < n; ++i) {
            error[i] = decay * std::sin(kPi * h * static_cast<double>(i + 1));
        }
        simulation_base::dvaxpy(-1.0, u, error);  // exact - computed
        const double rms = simulation_base::dvnrm2(error) / std::sqrt(static_cast<double>(n));

        std::printf("1-D diffusion, %llu interior points, h = %.3g\n",
                    static_cast<unsigned long long>(n), h);
        std::printf("  time span        [%g, %g], direction %+g, %ld steps of %.3g\n", span.first(),
                    span.last(), span.direction(), steps, dt);
        std::printf("  Jacobian pattern %llu-by-%llu, %llu entries\n",
                    static_cast<unsigned long long>(jacobian.m()),
                    static_cast<unsigned long long>(jacobian.n()),
                    static_cast<unsigned long long>(jacobian.nnz()));
        std::printf("  error at t = %g  max %.3e, rms %.3e\n", span.last(),
                    simulation_base::dvnrminf(error), rms);

        // Input a caller might get wrong: a span that starts where it ends.
        try {
            const Tspan empty(1.0, 1.0);
        } catch (const vantor::MessageException& e) {
            std::printf("  rejected Tspan(1, 1): %s\n", e.identifier());
        }
    } catch (const vantor::MessageException& e) {
        std::fprintf(stderr, "rejected input: %s\n", e.identifier());
        return example::kRejected;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return example::kRejected;
    }
    return 0;
}
