// SPDX-License-Identifier: Apache-2.0
// A stiff problem with CVODE on the library's SUNDIALS component: Robertson's
// reaction in each of N cells of a row, species 1 and 2 diffusing between
// neighbouring cells (no flux through the ends), species 3 staying put:
//
//   y1' = -0.04 y1 + 1e4 y2 y3           + d (y1 of the neighbours - y1 each)
//   y2' =  0.04 y1 - 1e4 y2 y3 - 3e7 y2^2 + d (the same for y2)
//   y3' =  3e7 y2^2
//
// Unknown 3c + s is species s + 1 of cell c. The rates span nine orders of
// magnitude: an explicit method would need steps of about 1e-8 where BDF
// takes a few hundred in all. The total amount of the three species is
// conserved, which the program checks.
//
// What a solver author takes from it:
//   - the state in the library's N_Vector (N_VNew_SimulationBase);
//   - the Jacobian's pattern from pattern_from_coordinates, one pair per
//     coupling as the equations above name them, and a matrix on it;
//   - the Newton matrix M = I - gamma J on combine_pattern_eye of that
//     pattern: species 3 appears in no equation of its own, so column 3c + 2
//     has no diagonal entry, and M gets it there;
//   - CVODE's linear-system function filling M from J for each gamma in one
//     pass without a heap request, and KLU factoring M.
//
//   cvode_robertson_cells_example [cells, 1 .. 100000, default 10] [end time, default 40]
//
// Exit codes: 0 success, 2 input refused by the example, 1 input rejected by
// the library or a failed solve.
#include <cvode/cvode.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_klu.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/sundials.h"
#include "simulation_base/sundials_matrix.hpp"
#include "vantor/message_exception.hpp"

#include "arguments.hpp"

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
namespace sb = simulation_base::sundials;

constexpr double kDiffusion = 0.5;

struct Problem {
    std::int64_t cells;
    SUNMatrix jacobian;  // on its own pattern; M is filled from it
    long jacobianEvaluations = 0;
    long newtonAssemblies = 0;
};

// The species' transfer to the neighbours that cell c has.
double exchange(const double* y, std::int64_t cells, std::int64_t c, int s) {
    double sum = 0.0;
    if (c > 0) sum += y[3 * (c - 1) + s] - y[3 * c + s];
    if (c + 1 < cells) sum += y[3 * (c + 1) + s] - y[3 * c + s];
    return sum;
}

int rhs(realtype, N_Vector yv, N_Vector dv, void* data) {
    const Problem& p = *static_cast<Problem*>(data);
    const double* y = N_VGetArrayPointer(yv);
    double* d = N_VGetArrayPointer(dv);
    for (std::int64_t c = 0; c < p.cells; ++c) {
        const double y1 = y[3 * c], y2 = y[3 * c + 1], y3 = y[3 * c + 2];
        d[3 * c] = -0.04 * y1 + 1e4 * y2 * y3 + kDiffusion * exchange(y, p.cells, c, 0);
        d[3 * c + 1] =
            0.04 * y1 - 1e4 * y2 * y3 - 3e7 * y2 * y2 + kDiffusion * exchange(y, p.cells, c, 1);
        d[3 * c + 2] = 3e7 * y2 * y2;
    }
    return 0;
}

// One (row, column) pair per coupling of the equations, in their order.
SparsityPattern jacobianPattern(std::int64_t cells) {
    std::vector<std::int64_t> rows, cols;
    const auto couple = [&](std::int64_t r, std::int64_t c) {
        rows.push_back(r), cols.push_back(c);
    };
    for (std::int64_t c = 0; c < cells; ++c) {
        const std::int64_t k = 3 * c;
        couple(k, k), couple(k, k + 1), couple(k, k + 2);              // y1'
        couple(k + 1, k), couple(k + 1, k + 1), couple(k + 1, k + 2);  // y2'
        couple(k + 2, k + 1);                                          // y3': y2 only
        for (std::int64_t n : {c - 1, c + 1}) {                        // diffusion
            if (n < 0 || n >= cells) continue;
            couple(k, 3 * n), couple(k + 1, 3 * n + 1);
        }
    }
    const auto n = static_cast<std::uint64_t>(3 * cells);
    return simulation_base::pattern_from_coordinates(
        n, n, FixedVector<std::int64_t>(rows.begin(), rows.end()),
        FixedVector<std::int64_t>(cols.begin(), cols.end()));
}

// J's values beside its pattern's ir, column by column.
void evaluateJacobian(const double* y, Problem& p) {
    const SparsityPattern& pattern = sb::csc_pattern(p.jacobian);
    double* v = sb::csc_values(p.jacobian);
    for (std::uint64_t col = 0; col < pattern.n(); ++col) {
        const auto column = static_cast<std::int64_t>(col);
        const std::int64_t c = column / 3, s = column % 3;
        const double y2 = y[3 * c + 1], y3 = y[3 * c + 2];
        std::int64_t k = pattern.jc()[col];
        for (std::int64_t row : pattern.rows(col)) {
            const std::int64_t rowCell = row / 3, rowSpecies = row % 3;
            double value = 0.0;
            if (rowCell != c) {
                value = kDiffusion;  // a neighbour's species feeds this one
            } else if (s == 0) {
                value = rowSpecies == 0 ? -0.04 : 0.04;
            } else if (s == 1) {
                value = rowSpecies == 0   ? 1e4 * y3
                        : rowSpecies == 1 ? -1e4 * y3 - 6e7 * y2
                                          : 6e7 * y2;
            } else {
                value = rowSpecies == 0 ? 1e4 * y2 : -1e4 * y2;
            }
            if (rowCell == c && rowSpecies == s && s < 2) {
                const double neighbours = (c > 0 ? 1.0 : 0.0) + (c + 1 < p.cells ? 1.0 : 0.0);
                value -= kDiffusion * neighbours;
            }
            v[k++] = value;
        }
    }
    ++p.jacobianEvaluations;
}

// CVODE's linear system M = I - gamma J: J anew unless CVODE says the last
// one will do (jok), then M in one pass on combine_pattern_eye.
int linearSystem(realtype, N_Vector y, N_Vector, SUNMatrix M, booleantype jok, booleantype* jcur,
                 realtype gamma, void* data, N_Vector, N_Vector, N_Vector) {
    Problem& p = *static_cast<Problem*>(data);
    if (!jok) evaluateJacobian(N_VGetArrayPointer(y), p);
    *jcur = jok ? SUNFALSE : SUNTRUE;
    ++p.newtonAssemblies;
    return SUNMatAssembleNewton_SimulationBase(gamma, p.jacobian, M) == SUNMAT_SUCCESS ? 0 : -1;
}

double total(N_Vector y) {
    const double* v = N_VGetArrayPointer(y);
    double sum = 0.0;
    for (sunindextype k = 0; k < N_VGetLength(y); ++k) sum += v[k];
    return sum;
}

int solve(std::int64_t cells, double endTime) {
    SUNContext ctx = nullptr;
    if (SUNContext_Create(nullptr, &ctx) != 0) return example::kRejected;
    const sunindextype n = 3 * cells;
    Problem problem{cells, sb::make_csc_matrix(jacobianPattern(cells), ctx)};
    SUNMatrix M = sb::make_newton_matrix(problem.jacobian);
    const SparsityPattern& jp = sb::csc_pattern(problem.jacobian);
    std::printf("Jacobian pattern %llu-by-%llu, %llu entries\n",
                static_cast<unsigned long long>(jp.m()), static_cast<unsigned long long>(jp.n()),
                static_cast<unsigned long long>(jp.nnz()));
    std::printf("I - gamma J on combine_pattern_eye: %llu entries (%llu diagonal entries added)\n",
                static_cast<unsigned long long>(sb::csc_pattern(M).nnz()),
                static_cast<unsigned long long>(sb::csc_pattern(M).nnz() - jp.nnz()));

    N_Vector y = N_VNew_SimulationBase(n, ctx);
    double* yv = N_VGetArrayPointer(y);
    for (std::int64_t c = 0; c < cells; ++c) {
        // More of species 1 towards the left end.
        yv[3 * c] =
            cells > 1 ? 1.0 - 0.5 * static_cast<double>(c) / static_cast<double>(cells - 1) : 1.0;
        yv[3 * c + 1] = 0.0;
        yv[3 * c + 2] = 0.0;
    }
    const double initialTotal = total(y);
    SUNLinearSolver ls = SUNLinSol_KLU(y, M, ctx);
    void* cvode = CVodeCreate(CV_BDF, ctx);
    int status = ls != nullptr && cvode != nullptr ? 0 : -1;
    if (status == 0) status = CVodeInit(cvode, rhs, 0.0, y);
    if (status == 0) status = CVodeSStolerances(cvode, 1e-6, 1e-12);
    if (status == 0) status = CVodeSetUserData(cvode, &problem);
    if (status == 0) status = CVodeSetLinearSolver(cvode, ls, M);
    if (status == 0) status = CVodeSetLinSysFn(cvode, linearSystem);
    if (status == 0) status = CVodeSetMaxNumSteps(cvode, 50000);

    std::printf("\n%12s %14s %14s %14s %12s\n", "t", "y1 (cell 0)", "y2 (cell 0)", "y3 (cell 0)",
                "|total drift|");
    for (double tout = endTime / 100.0; status >= 0; tout *= 10.0) {
        if (tout > endTime) tout = endTime;
        realtype t = 0.0;
        status = CVode(cvode, tout, y, &t, CV_NORMAL);
        if (status < 0) break;
        std::printf("%12.4e %14.6e %14.6e %14.6e %12.2e\n", t, yv[0], yv[1], yv[2],
                    std::fabs(total(y) - initialTotal));
        if (tout == endTime) break;
    }
    long steps = 0;
    if (status >= 0) CVodeGetNumSteps(cvode, &steps);
    if (status >= 0) {
        std::printf("\n%ld steps, %ld Jacobians, %ld Newton matrices assembled\n", steps,
                    problem.jacobianEvaluations, problem.newtonAssemblies);
    } else {
        std::fprintf(stderr, "CVODE failed: %d\n", status);
    }
    CVodeFree(&cvode);
    SUNLinSolFree(ls);
    SUNMatDestroy(M);
    SUNMatDestroy(problem.jacobian);
    N_VDestroy(y);
    SUNContext_Free(&ctx);
    return status >= 0 ? 0 : example::kRejected;
}

}  // namespace

int main(int argc, char** argv) {
    long long cells = 10;
    double endTime = 40.0;
    if (argc > 3) std::fprintf(stderr, "too many arguments\n");
    if (argc > 3 || (argc > 1 && !example::read_count(argv[1], "cells", 1, 100000, cells)) ||
        (argc > 2 && !example::read_time(argv[2], "end time", endTime))) {
        std::fprintf(stderr, "usage: %s [cells 1..100000] [end time > 0]\n", argv[0]);
        return example::kBadInput;
    }
    if (!(endTime > 0.0)) {
        std::fprintf(stderr, "end time: %g is not after the start, 0\n", endTime);
        return example::kBadInput;
    }
    try {
        return solve(static_cast<std::int64_t>(cells), endTime);
    } catch (const vantor::MessageException& e) {
        std::fprintf(stderr, "rejected input: %s\n", e.identifier());
        return example::kRejected;
    }
}
