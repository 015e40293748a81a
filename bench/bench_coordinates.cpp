// SPDX-License-Identifier: Apache-2.0
// Patterns from coordinate pairs: pattern_from_coordinates against Eigen's
// SparseMatrix::setFromTriplets on the same pairs, built once outside the
// timed loops. Each iteration forms a new result from the pairs.
//
// Inputs, as solver authors meet them:
//   stencil  the five-point Laplacian on an N x N grid, assembled cell by
//            cell: each cell emits its couplings to its four neighbours and
//            to itself from each side, so every diagonal entry arrives five
//            times (N = 100 .. 1000, about 9 pairs per unknown);
//   random   n x n with 8 random pairs per column in random order, one pair
//            in eight repeated (n = 10^4 .. 10^6).
// Eigen also adds the values of repeated pairs (ones here): that is the work
// of its routine, which has no pattern-only form. Our result passes through
// the validating constructor, which copies and checks it; that cost is part
// of the figure. items/s counts input pairs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "simulation_base/sparsity_pattern.hpp"

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
#include <Eigen/SparseCore>
#endif

namespace {

using simulation_base::FixedVector;
using simulation_base::pattern_from_coordinates;
using simulation_base::SparsityPattern;

struct Pairs {
    std::int64_t n = 0;
    std::vector<std::int64_t> rows;
    std::vector<std::int64_t> cols;
};

Pairs stencil(std::int64_t side) {
    Pairs p;
    p.n = side * side;
    auto add = [&p](std::int64_t r, std::int64_t c) {
        p.rows.push_back(r);
        p.cols.push_back(c);
    };
    for (std::int64_t y = 0; y < side; ++y) {
        for (std::int64_t x = 0; x < side; ++x) {
            const std::int64_t i = y * side + x;
            add(i, i);
            const std::int64_t neighbours[] = {x > 0 ? i - 1 : -1, x + 1 < side ? i + 1 : -1,
                                               y > 0 ? i - side : -1, y + 1 < side ? i + side : -1};
            for (std::int64_t j : neighbours) {
                if (j < 0) continue;
                add(i, j);
                add(j, j);  // the diagonal, once more from each neighbour's side
            }
        }
    }
    return p;
}

Pairs randomPairs(std::int64_t n) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<std::int64_t> index(0, n - 1);
    Pairs p;
    p.n = n;
    for (std::int64_t k = 0; k < 8 * n; ++k) {
        if (k % 8 == 7) {  // repeat an earlier pair
            const auto earlier = static_cast<std::size_t>(index(rng) % k);
            p.rows.push_back(p.rows[earlier]);
            p.cols.push_back(p.cols[earlier]);
        } else {
            p.rows.push_back(index(rng));
            p.cols.push_back(index(rng));
        }
    }
    std::vector<std::size_t> order(p.rows.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), rng);
    Pairs shuffled;
    shuffled.n = n;
    for (std::size_t k : order) {
        shuffled.rows.push_back(p.rows[k]);
        shuffled.cols.push_back(p.cols[k]);
    }
    return shuffled;
}

Pairs makeInput(bool grid, std::int64_t size) { return grid ? stencil(size) : randomPairs(size); }

void library(benchmark::State& state, bool grid) {
    const Pairs p = makeInput(grid, state.range(0));
    const FixedVector<std::int64_t> rows(p.rows.begin(), p.rows.end());
    const FixedVector<std::int64_t> cols(p.cols.begin(), p.cols.end());
    const auto n = static_cast<std::uint64_t>(p.n);
    for (auto _ : state) {
        const SparsityPattern result = pattern_from_coordinates(n, n, rows, cols);
        benchmark::DoNotOptimize(result.nnz());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.rows.size()));
}

void BM_FromCoordinates_Stencil(benchmark::State& state) { library(state, true); }
void BM_FromCoordinates_Random(benchmark::State& state) { library(state, false); }
BENCHMARK(BM_FromCoordinates_Stencil)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FromCoordinates_Random)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, std::int64_t>;
using EigenTriplet = Eigen::Triplet<double, std::int64_t>;

void eigen(benchmark::State& state, bool grid) {
    const Pairs p = makeInput(grid, state.range(0));
    std::vector<EigenTriplet> triplets;
    triplets.reserve(p.rows.size());
    for (std::size_t k = 0; k < p.rows.size(); ++k)
        triplets.emplace_back(p.rows[k], p.cols[k], 1.0);
    for (auto _ : state) {
        EigenMatrix result(p.n, p.n);
        result.setFromTriplets(triplets.begin(), triplets.end());
        benchmark::DoNotOptimize(result.nonZeros());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.rows.size()));
}

void BM_EigenSetFromTriplets_Stencil(benchmark::State& state) { eigen(state, true); }
void BM_EigenSetFromTriplets_Random(benchmark::State& state) { eigen(state, false); }
BENCHMARK(BM_EigenSetFromTriplets_Stencil)
    ->Arg(100)
    ->Arg(300)
    ->Arg(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EigenSetFromTriplets_Random)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
