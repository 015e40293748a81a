// SPDX-License-Identifier: Apache-2.0
// Implicit Euler for the 2-D heat equation u_t = u_xx + u_yy on the unit
// square, u = 0 on the boundary, u(0, x, y) = sin(pi x) sin(pi y), whose exact
// solution is exp(-2 pi^2 t) sin(pi x) sin(pi y). The N-by-N interior grid
// points are numbered k = i + N j (i along x, j along y), h = 1 / (N + 1).
//
// What a solver author takes from it:
//   - the Jacobian's pattern assembled from the builders: four shifted
//     neighbour patterns and the identity, united by combine_patterns;
//   - the pattern of the Newton matrix M = I - gamma J from
//     combine_pattern_eye, and a values array aligned with its ir holding M;
//   - a conjugate-gradient solve written with the dense kernels (dvdot,
//     dvaxpy, dvnrm2) inside a Newton iteration, and dvnrminf / dvnrm2 for
//     the error norms printed after every step.
//
//   implicit_euler_example [grid points per side N, 2 .. 200, default 16]
//                          [end time, > 0 and <= 10, default 0.1]
//                          [steps, 1 .. 1000, default 10]
//
// Exit codes: 0 success, 2 input refused by the example, 1 input rejected by
// the library or a solve that did not converge.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "vantor/message_exception.hpp"

#include "arguments.hpp"

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
using Index = std::int64_t;

const double kPi = std::acos(-1.0);
constexpr long long kMaxSide = 200;
constexpr long long kMaxSteps = 1000;
constexpr double kMaxEndTime = 10.0;        // by then the solution is below 1e-85
constexpr double kNewtonTolerance = 1e-10;  // relative to the right-hand side
constexpr int kMaxNewtonIterations = 5;

// The n-by-n pattern with one entry (c + offset, c) in every column c whose
// neighbour exists: a row inside 0 .. n - 1 and, for offsets of +-1, on the same
// grid line (so the last point of a line is not coupled to the first of the
// next). Built directly in CSC form through the validating constructor.
SparsityPattern shifted_pattern(std::uint64_t side, Index offset) {
    const Index n = static_cast<Index>(side * side);
    const Index line = static_cast<Index>(side);
    std::vector<Index> rows;
    FixedVector<Index> jc(static_cast<std::size_t>(n) + 1, 0);
    for (Index c = 0; c < n; ++c) {
        const Index r = c + offset;
        const bool sameLine = (offset != 1 && offset != -1) || r / line == c / line;
        if (r >= 0 && r < n && sameLine) rows.push_back(r);
        jc[static_cast<std::size_t>(c) + 1] = static_cast<Index>(rows.size());
    }
    FixedVector<Index> ir(rows.size(), 0);
    for (std::size_t k = 0; k < rows.size(); ++k) ir[k] = rows[k];
    return SparsityPattern(side * side, side * side, ir, jc);
}

// The 5-point Laplacian's pattern: the point itself and its four neighbours.
SparsityPattern laplacian_pattern(std::uint64_t side) {
    const auto line = static_cast<Index>(side);
    SparsityPattern p = simulation_base::eye_pattern(side * side);
    for (const Index offset : {Index{-1}, Index{1}, -line, line}) {
        p = simulation_base::combine_patterns(p, shifted_pattern(side, offset));
    }
    return p;
}

// The value of the Laplacian's entry (row, column): -4 / h^2 on the diagonal,
// 1 / h^2 for a neighbour. Only called for positions in its pattern.
double laplacian_entry(Index row, Index column, double h) {
    return (row == column ? -4.0 : 1.0) / (h * h);
}

// A matrix: a pattern and one value per entry, values[k] belonging to row ir[k].
struct CscMatrix {
    SparsityPattern pattern;
    FixedVector<double> values;
};

// M = I - gamma J on the pattern of combine_pattern_eye(J). Every position of
// J is in M's pattern, and so is the diagonal whether J holds it or not; a
// position of M outside J's pattern holds only the identity's part.
CscMatrix newton_matrix(const SparsityPattern& jacobian, double gamma, double h) {
    // The pattern goes straight into the result; the values are filled in a
    // vector of their own and then swapped in. std::move would copy here:
    // none of the library's types has move operations, and swap hands a
    // block over without a heap request.
    CscMatrix m{simulation_base::combine_pattern_eye(jacobian), FixedVector<double>(0, 0.0)};
    const SparsityPattern& pattern = m.pattern;
    FixedVector<double> values(pattern.nnz(), 0.0);
    const FixedVector<Index>& ir = pattern.ir();
    const FixedVector<Index>& jc = pattern.jc();
    const FixedVector<Index>& jir = jacobian.ir();
    const FixedVector<Index>& jjc = jacobian.jc();
    for (std::uint64_t c = 0; c < pattern.n(); ++c) {
        // Walk the column of M and the column of J together: both are sorted.
        Index q = jjc[c];
        for (Index k = jc[c]; k < jc[c + 1]; ++k) {
            const Index row = ir[static_cast<std::size_t>(k)];
            double value = row == static_cast<Index>(c) ? 1.0 : 0.0;
            if (q < jjc[c + 1] && jir[static_cast<std::size_t>(q)] == row) {
                value -= gamma * laplacian_entry(row, static_cast<Index>(c), h);
                ++q;
            }
            values[static_cast<std::size_t>(k)] = value;
        }
    }
    using std::swap;
    swap(m.values, values);
    return m;  // returned by name: compilers build it in the caller's object
}

// out = A x for a CSC matrix, column by column.
void multiply(const CscMatrix& a, const FixedVector<double>& x, FixedVector<double>& out) {
    out.fill(0.0);
    const FixedVector<Index>& ir = a.pattern.ir();
    const FixedVector<Index>& jc = a.pattern.jc();
    for (std::uint64_t c = 0; c < a.pattern.n(); ++c) {
        for (Index k = jc[c]; k < jc[c + 1]; ++k) {
            const auto row = static_cast<std::size_t>(ir[static_cast<std::size_t>(k)]);
            out[row] += a.values[static_cast<std::size_t>(k)] * x[c];
        }
    }
}

// Work vectors of the conjugate-gradient solve, made once and reused, so the
// time loop makes no heap request.
struct Workspace {
    explicit Workspace(std::size_t n) : r(n, 0.0), p(n, 0.0), q(n, 0.0), next(n, 0.0) {}
    FixedVector<double> r, p, q, next;
};

// Solves A x = b by conjugate gradients (A symmetric positive definite),
// starting from x = 0, until |r|_2 <= tolerance |b|_2. Returns the number of
// iterations, or -1 when maxIterations did not suffice.
int conjugate_gradient(const CscMatrix& a, const FixedVector<double>& b, FixedVector<double>& x,
                       double tolerance, int maxIterations, Workspace& w) {
    using simulation_base::dvaxpy;
    using simulation_base::dvdot;
    x.fill(0.0);
    std::copy(b.begin(), b.end(), w.r.begin());  // r = b - A 0
    std::copy(b.begin(), b.end(), w.p.begin());
    double rr = dvdot(w.r, w.r);
    const double stop = tolerance * simulation_base::dvnrm2(b);
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        if (std::sqrt(rr) <= stop) return iteration;
        multiply(a, w.p, w.q);
        const double alpha = rr / dvdot(w.p, w.q);
        dvaxpy(alpha, w.p, x);     // x = x + alpha p
        dvaxpy(-alpha, w.q, w.r);  // r = r - alpha A p
        const double rrNext = dvdot(w.r, w.r);
        // p = r + (rrNext / rr) p, through `next` so nothing is allocated.
        std::copy(w.r.begin(), w.r.end(), w.next.begin());
        dvaxpy(rrNext / rr, w.p, w.next);
        w.p.swap(w.next);
        rr = rrNext;
    }
    return std::sqrt(rr) <= stop ? maxIterations : -1;
}

}  // namespace

int main(int argc, char** argv) {
    long long side = 16;
    double endTime = 0.1;
    long long steps = 10;
    if (argc > 4) std::fprintf(stderr, "too many arguments\n");
    if (argc > 4 ||
        (argc > 1 && !example::read_count(argv[1], "grid points per side", 2, kMaxSide, side)) ||
        (argc > 2 && !example::read_time(argv[2], "end time", endTime)) ||
        (argc > 3 && !example::read_count(argv[3], "steps", 1, kMaxSteps, steps))) {
        std::fprintf(
            stderr,
            "usage: %s [grid points per side 2..%lld] [end time in (0, %g]] [steps 1..%lld]\n",
            argv[0], kMaxSide, kMaxEndTime, kMaxSteps);
        return example::kBadInput;
    }
    if (endTime < 0.0) {
        std::fprintf(stderr, "end time: %g is negative; diffusion runs forwards only\n", endTime);
        return example::kBadInput;
    }
    if (endTime > kMaxEndTime) {
        std::fprintf(stderr, "end time: %g is beyond the limit of %g\n", endTime, kMaxEndTime);
        return example::kBadInput;
    }

    try {
        const simulation_base::Tspan span(0.0, endTime);  // rejects an end time of 0
        const auto n = static_cast<std::uint64_t>(side);
        const std::size_t unknowns = static_cast<std::size_t>(n * n);
        const double h = 1.0 / static_cast<double>(n + 1);
        const double dt = span.distance() / static_cast<double>(steps);

        const SparsityPattern jacobian = laplacian_pattern(n);
        const CscMatrix m = newton_matrix(jacobian, dt, h);
        CscMatrix j{jacobian, FixedVector<double>(jacobian.nnz(), 0.0)};
        for (std::uint64_t c = 0; c < n * n; ++c) {
            for (Index k = jacobian.jc()[c]; k < jacobian.jc()[c + 1]; ++k) {
                const auto at = static_cast<std::size_t>(k);
                j.values[at] = laplacian_entry(jacobian.ir()[at], static_cast<Index>(c), h);
            }
        }

        std::printf("2-D diffusion, implicit Euler, %lld x %lld interior points, h = %.4g\n", side,
                    side, h);
        std::printf("  time span [%g, %g], %lld steps of %.4g\n", span.first(), span.last(), steps,
                    dt);
        std::printf("  Jacobian pattern %llu-by-%llu, %llu entries\n",
                    static_cast<unsigned long long>(jacobian.m()),
                    static_cast<unsigned long long>(jacobian.n()),
                    static_cast<unsigned long long>(jacobian.nnz()));
        std::printf("  Newton matrix I - gamma J: %llu entries, %s\n",
                    static_cast<unsigned long long>(m.pattern.nnz()),
                    m.pattern == jacobian ? "the pattern of J (J holds its diagonal)"
                                          : "J's pattern and the diagonal");
        std::printf("  %4s %8s %6s %6s %12s %12s %12s\n", "step", "t", "newton", "cg", "residual",
                    "error max", "error rms");

        FixedVector<double> u(unknowns, 0.0), exact(unknowns, 0.0);
        FixedVector<double> previous(unknowns, 0.0), residual(unknowns, 0.0);
        FixedVector<double> rate(unknowns, 0.0), correction(unknowns, 0.0);
        Workspace work(unknowns);
        for (std::size_t k = 0; k < unknowns; ++k) {
            const double x = h * static_cast<double>(k % n + 1);
            const double y = h * static_cast<double>(k / n + 1);
            u[k] = std::sin(kPi * x) * std::sin(kPi * y);
        }

        for (long long step = 1; step <= steps; ++step) {
            std::copy(u.begin(), u.end(), previous.begin());
            // Newton on F(v) = v - previous - dt J v, with the matrix
            // M = dF/dv = I - dt J: M correction = -F(v), v = v + correction.
            // The problem is linear, so one iteration converges (to the CG
            // tolerance); a nonlinear right-hand side would need more.
            int newtonIterations = 0;
            int cgIterations = 0;
            double residualNorm = 0.0;
            for (;;) {
                multiply(j, u, rate);
                std::copy(previous.begin(), previous.end(), residual.begin());
                simulation_base::dvaxpy(-1.0, u, residual);   // previous - v
                simulation_base::dvaxpy(dt, rate, residual);  // -F(v)
                residualNorm = simulation_base::dvnrminf(residual);
                if (residualNorm <= kNewtonTolerance * simulation_base::dvnrminf(previous)) break;
                if (newtonIterations == kMaxNewtonIterations) {
                    std::fprintf(stderr, "step %lld: Newton did not converge (residual %.3e)\n",
                                 step, residualNorm);
                    return example::kRejected;
                }
                const int used =
                    conjugate_gradient(m, residual, correction, kNewtonTolerance * 1e-2,
                                       static_cast<int>(4 * unknowns), work);
                if (used < 0) {
                    std::fprintf(stderr, "step %lld: conjugate gradients did not converge\n", step);
                    return example::kRejected;
                }
                cgIterations += used;
                simulation_base::dvaxpy(1.0, correction, u);
                ++newtonIterations;
            }

            const double t = span.first() + dt * static_cast<double>(step);
            const double decay = std::exp(-2.0 * kPi * kPi * t);
            for (std::size_t k = 0; k < unknowns; ++k) {
                const double x = h * static_cast<double>(k % n + 1);
                const double y = h * static_cast<double>(k / n + 1);
                exact[k] = decay * std::sin(kPi * x) * std::sin(kPi * y);
            }
            simulation_base::dvaxpy(-1.0, u, exact);  // exact - computed
            std::printf("  %4lld %8.4g %6d %6d %12.3e %12.3e %12.3e\n", step, t, newtonIterations,
                        cgIterations, residualNorm, simulation_base::dvnrminf(exact),
                        simulation_base::dvnrm2(exact) / std::sqrt(static_cast<double>(unknowns)));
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
