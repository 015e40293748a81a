// SPDX-License-Identifier: Apache-2.0
// The library's SUNMatrix against SUNDIALS' SUNSparseMatrix, built as a
// caller builds it (-O2):
//  - the Newton matrix M = I - gamma * J at n = 16000, 5 entries per column,
//    the diagonal missing: assemble_newton against what CVODE does with a
//    SUNSparseMatrix (SUNMatCopy of the saved Jacobian, then
//    SUNMatScaleAddI(-gamma, A)), and the same two calls on the library's
//    matrix made on combine_pattern_eye;
//  - a whole CVODE solve of the 2-D heat equation (5-point stencil, sparse
//    Jacobian, KLU) on the library's matrix and vector against the same solve
//    on the serial vector and SUNSparseMatrix. The two solves are checked to
//    end on the same bits.
#include <benchmark/benchmark.h>

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_klu.h>
#include <sunmatrix/sunmatrix_sparse.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ratio_reporter.hpp"
#include "simulation_base/sundials_matrix.hpp"

#if __has_include("simulation_base/sundials.h")
#include "simulation_base/sundials.h"
#define BENCH_LIBRARY_VECTOR(n, ctx) N_VNew_SimulationBase(n, ctx)
#define BENCH_LIBRARY_VECTOR_NAME "library vector"
#else
#define BENCH_LIBRARY_VECTOR(n, ctx) N_VNew_Serial(n, ctx)
#define BENCH_LIBRARY_VECTOR_NAME "serial vector"
#endif

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
namespace sb = simulation_base::sundials;

struct Context {
    Context() { SUNContext_Create(nullptr, &ctx); }
    ~Context() { SUNContext_Free(&ctx); }
    SUNContext ctx = nullptr;
};

// --- the Newton matrix ----------------------------------------------------

constexpr std::int64_t kNewtonN = 16000;

// Rows c-2, c-1, c+1, c+2 and c + n/2 (modulo n): 5 per column, no diagonal.
SparsityPattern newtonJacobianPattern() {
    std::vector<std::int64_t> rows, cols;
    for (std::int64_t c = 0; c < kNewtonN; ++c) {
        for (std::int64_t d :
             {std::int64_t{-2}, std::int64_t{-1}, std::int64_t{1}, std::int64_t{2}, kNewtonN / 2}) {
            rows.push_back((c + d + kNewtonN) % kNewtonN);
            cols.push_back(c);
        }
    }
    return simulation_base::pattern_from_coordinates(
        kNewtonN, kNewtonN, FixedVector<std::int64_t>(rows.begin(), rows.end()),
        FixedVector<std::int64_t>(cols.begin(), cols.end()));
}

void fillValues(double* v, std::uint64_t count) {
    for (std::uint64_t k = 0; k < count; ++k) v[k] = 1.0 + 1e-3 * static_cast<double>(k % 97);
}

// A SUNSparseMatrix holding a library matrix's structure and values.
SUNMatrix sparseCopy(SUNMatrix A, SUNContext ctx) {
    const sunindextype n = SM_COLUMNS_S(A);
    const sunindextype nnz = SM_INDEXPTRS_S(A)[n];
    SUNMatrix S = SUNSparseMatrix(SM_ROWS_S(A), n, nnz, CSC_MAT, ctx);
    std::memcpy(SM_INDEXPTRS_S(S), SM_INDEXPTRS_S(A),
                sizeof(sunindextype) * static_cast<std::size_t>(n + 1));
    std::memcpy(SM_INDEXVALS_S(S), SM_INDEXVALS_S(A),
                sizeof(sunindextype) * static_cast<std::size_t>(nnz));
    std::memcpy(SM_DATA_S(S), SM_DATA_S(A), sizeof(double) * static_cast<std::size_t>(nnz));
    return S;
}

void BM_newton_assemble(benchmark::State& state) {
    Context c;
    SUNMatrix J = sb::make_csc_matrix(newtonJacobianPattern(), c.ctx);
    fillValues(sb::csc_values(J), sb::csc_pattern(J).nnz());
    SUNMatrix M = sb::make_newton_matrix(J);
    double gamma = 0.01;
    for (auto _ : state) {
        sb::assemble_newton(gamma, J, M);
        benchmark::DoNotOptimize(sb::csc_values(M));
        benchmark::ClobberMemory();
    }
    SUNMatDestroy(M);
    SUNMatDestroy(J);
}

// CVODE's sequence on the library's matrix made on combine_pattern_eye(J).
void BM_newton_library_copy_scaleaddi(benchmark::State& state) {
    Context c;
    SUNMatrix saved = sb::make_csc_matrix(combine_pattern_eye(newtonJacobianPattern()), c.ctx);
    fillValues(sb::csc_values(saved), sb::csc_pattern(saved).nnz());
    SUNMatrix A = SUNMatClone(saved);
    for (auto _ : state) {
        SUNMatCopy(saved, A);
        SUNMatScaleAddI(-0.01, A);
        benchmark::ClobberMemory();
    }
    SUNMatDestroy(A);
    SUNMatDestroy(saved);
}

// CVODE's sequence on SUNSparseMatrix, J's pattern without the diagonal.
void BM_newton_sparse_copy_scaleaddi(benchmark::State& state) {
    Context c;
    SUNMatrix J = sb::make_csc_matrix(newtonJacobianPattern(), c.ctx);
    fillValues(sb::csc_values(J), sb::csc_pattern(J).nnz());
    SUNMatrix saved = sparseCopy(J, c.ctx);
    SUNMatrix A = SUNMatClone(saved);
    for (auto _ : state) {
        SUNMatCopy(saved, A);
        SUNMatScaleAddI(-0.01, A);
        benchmark::ClobberMemory();
    }
    SUNMatDestroy(A);
    SUNMatDestroy(saved);
    SUNMatDestroy(J);
}

BENCHMARK(BM_newton_assemble)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_newton_library_copy_scaleaddi)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_newton_sparse_copy_scaleaddi)->Unit(benchmark::kMicrosecond);

// --- CVODE on the 2-D heat equation ----------------------------------------

// u_t = u_xx + u_yy on the unit square, zero on the boundary, side * side
// interior points, central differences.
struct Heat {
    std::int64_t side;
    double scale;  // 1 / h^2
};

int heatRhs(realtype, N_Vector u, N_Vector du, void* data) {
    const Heat& h = *static_cast<Heat*>(data);
    const double* uv = N_VGetArrayPointer(u);
    double* dv = N_VGetArrayPointer(du);
    const std::int64_t s = h.side;
    for (std::int64_t j = 0; j < s; ++j) {
        for (std::int64_t i = 0; i < s; ++i) {
            const std::int64_t k = j * s + i;
            const double west = i > 0 ? uv[k - 1] : 0.0;
            const double east = i + 1 < s ? uv[k + 1] : 0.0;
            const double south = j > 0 ? uv[k - s] : 0.0;
            const double north = j + 1 < s ? uv[k + s] : 0.0;
            dv[k] = h.scale * ((west + east) + (south + north) - 4.0 * uv[k]);
        }
    }
    return 0;
}

// The Jacobian column by column, rows increasing: k - s, k - 1, k, k + 1, k + s.
template <bool kWriteStructure>
int heatJac(realtype, N_Vector, N_Vector, SUNMatrix A, void* data, N_Vector, N_Vector, N_Vector) {
    const Heat& h = *static_cast<Heat*>(data);
    const std::int64_t s = h.side;
    sunindextype* colptrs = SUNSparseMatrix_IndexPointers(A);
    sunindextype* rowvals = SUNSparseMatrix_IndexValues(A);
    double* v = SUNSparseMatrix_Data(A);
    sunindextype p = 0;
    for (std::int64_t j = 0; j < s; ++j) {
        for (std::int64_t i = 0; i < s; ++i) {
            const std::int64_t k = j * s + i;
            if (kWriteStructure) colptrs[k] = p;
            const auto put = [&](std::int64_t row, double value) {
                if (kWriteStructure) rowvals[p] = row;
                v[p++] = value;
            };
            if (j > 0) put(k - s, h.scale);
            if (i > 0) put(k - 1, h.scale);
            put(k, -4.0 * h.scale);
            if (i + 1 < s) put(k + 1, h.scale);
            if (j + 1 < s) put(k + s, h.scale);
        }
    }
    if (kWriteStructure) colptrs[s * s] = p;
    return 0;
}

SparsityPattern heatPattern(std::int64_t s) {
    std::vector<std::int64_t> rows, cols;
    for (std::int64_t j = 0; j < s; ++j) {
        for (std::int64_t i = 0; i < s; ++i) {
            const std::int64_t k = j * s + i;
            const std::int64_t near[] = {j > 0 ? k - s : -1, i > 0 ? k - 1 : -1, k,
                                         i + 1 < s ? k + 1 : -1, j + 1 < s ? k + s : -1};
            for (std::int64_t r : near) {
                if (r >= 0) rows.push_back(r), cols.push_back(k);
            }
        }
    }
    return simulation_base::pattern_from_coordinates(
        static_cast<std::uint64_t>(s * s), static_cast<std::uint64_t>(s * s),
        FixedVector<std::int64_t>(rows.begin(), rows.end()),
        FixedVector<std::int64_t>(cols.begin(), cols.end()));
}

struct SolveResult {
    long steps = 0;
    double sum = 0.0;
};

// One solve to t = 0.01; the matrix is made outside the timed part's
// concern only as CVODE users make it, once per solve.
SolveResult solveHeat(std::int64_t side, bool library) {
    Context c;
    Heat heat{side, static_cast<double>((side + 1) * (side + 1))};
    const sunindextype n = side * side;
    N_Vector u = library ? BENCH_LIBRARY_VECTOR(n, c.ctx) : N_VNew_Serial(n, c.ctx);
    double* uv = N_VGetArrayPointer(u);
    for (std::int64_t j = 0; j < side; ++j) {
        for (std::int64_t i = 0; i < side; ++i) {
            const double x = static_cast<double>(i + 1) / static_cast<double>(side + 1);
            const double y = static_cast<double>(j + 1) / static_cast<double>(side + 1);
            uv[j * side + i] = 16.0 * x * (1.0 - x) * y * (1.0 - y);
        }
    }
    SUNMatrix A = library ? sb::make_csc_matrix(heatPattern(side), c.ctx)
                          : SUNSparseMatrix(n, n, 5 * n, CSC_MAT, c.ctx);
    SUNLinearSolver ls = SUNLinSol_KLU(u, A, c.ctx);
    // AMD: the ordering for a symmetric pattern (the default, COLAMD, fills
    // in far more on the 2-D stencil).
    SUNLinSol_KLUSetOrdering(ls, 0);
    void* cvode = CVodeCreate(CV_BDF, c.ctx);
    CVodeInit(cvode, heatRhs, 0.0, u);
    CVodeSStolerances(cvode, 1e-6, 1e-9);
    CVodeSetUserData(cvode, &heat);
    CVodeSetLinearSolver(cvode, ls, A);
    CVodeSetJacFn(cvode, library ? heatJac<false> : heatJac<true>);
    CVodeSetMaxNumSteps(cvode, 100000);
    realtype t = 0.0;
    if (CVode(cvode, 0.01, u, &t, CV_NORMAL) < 0) std::abort();
    SolveResult result;
    CVodeGetNumSteps(cvode, &result.steps);
    for (sunindextype k = 0; k < n; ++k) result.sum += uv[k];
    CVodeFree(&cvode);
    SUNLinSolFree(ls);
    SUNMatDestroy(A);
    N_VDestroy(u);
    return result;
}

template <bool kLibrary>
void BM_heat_cvode(benchmark::State& state) {
    const std::int64_t side = state.range(0);
    SolveResult r;
    for (auto _ : state) r = solveHeat(side, kLibrary);
    state.counters["steps"] = static_cast<double>(r.steps);
    state.counters["unknowns"] = static_cast<double>(side * side);
}

void BM_heat_cvode_library(benchmark::State& state) { BM_heat_cvode<true>(state); }
void BM_heat_cvode_sparse(benchmark::State& state) { BM_heat_cvode<false>(state); }

// 10^4, 10^5 (316^2 = 99856) and 10^6 unknowns.
BENCHMARK(BM_heat_cvode_library)
    ->ArgName("side")
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_heat_cvode_sparse)
    ->ArgName("side")
    ->Arg(100)
    ->Arg(316)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

const std::vector<simulation_base::bench::RatioPair> kRatioPairs = {
    {"BM_newton_assemble", "BM_newton_sparse_copy_scaleaddi"},
    {"BM_newton_library_copy_scaleaddi", "BM_newton_sparse_copy_scaleaddi"},
    {"BM_heat_cvode_library", "BM_heat_cvode_sparse"},
};

}  // namespace

int main(int argc, char** argv) {
    // The two solves must be the same solve: same steps, same bits.
    for (std::int64_t side : {20, 100}) {
        const SolveResult a = solveHeat(side, true);
        const SolveResult b = solveHeat(side, false);
        std::printf("heat %lld^2: %ld steps; library matrix and %s %s the serial/sparse solve\n",
                    static_cast<long long>(side), a.steps, BENCH_LIBRARY_VECTOR_NAME,
                    a.steps == b.steps && std::memcmp(&a.sum, &b.sum, sizeof a.sum) == 0
                        ? "end on the bits of"
                        : "DIFFER from");
    }
    return simulation_base::bench::runWithRatios(argc, argv, kRatioPairs);
}
