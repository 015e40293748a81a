// SPDX-License-Identifier: Apache-2.0
// What a call costs when there is almost no work: the exported kernels and
// the validating constructors at n = 1 to 8, where the time is the call, the
// size test and the dispatch, not the arithmetic. Solvers call kernels on
// short vectors (a few unknowns per cell or per species) in inner loops.
//
// Each benchmark runs one call per iteration on warm operands that stay
// ordinary: y = x / y and x = 1 / x alternate between two values, dvaxpy adds
// 0 x. The pattern and span constructors copy their arguments, so they also
// pay the heap's small-block path.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"

namespace {

using simulation_base::FixedVector;

struct Operands {
    explicit Operands(std::size_t n) : x(n, 2.0), y(n, 1.0) {}
    FixedVector<double> x;
    FixedVector<double> y;
};

std::size_t length(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

void dvdiv(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvdiv(v.x, v.y);
        benchmark::ClobberMemory();
    }
}

void dvinv(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvinv(v.x);
        benchmark::ClobberMemory();
    }
}

void dvabs(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvabs(v.x);
        benchmark::ClobberMemory();
    }
}

void dvmax(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvmax(v.x, v.y);
        benchmark::ClobberMemory();
    }
}

void dvaxpy(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvaxpy(0.0, v.x, v.y);
        benchmark::ClobberMemory();
    }
}

void dvdot(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) benchmark::DoNotOptimize(simulation_base::dvdot(v.x, v.y));
}

void dvnrminf(benchmark::State& state) {
    Operands v(length(state));
    for (auto _ : state) benchmark::DoNotOptimize(simulation_base::dvnrminf(v.x));
}

// The identity of order n through the validating constructor.
void pattern(benchmark::State& state) {
    const std::size_t n = length(state);
    FixedVector<std::int64_t> ir(n, 0);
    FixedVector<std::int64_t> jc(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        ir[i] = static_cast<std::int64_t>(i);
        jc[i + 1] = static_cast<std::int64_t>(i + 1);
    }
    for (auto _ : state) {
        const simulation_base::SparsityPattern p(n, n, ir, jc);
        benchmark::DoNotOptimize(p.nnz());
    }
}

// n + 1 increasing points (a span needs two at least).
void tspan(benchmark::State& state) {
    const std::size_t n = length(state) + 1;
    FixedVector<double> points(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) points[i] = static_cast<double>(i);
    for (auto _ : state) {
        const simulation_base::Tspan span(points);
        benchmark::DoNotOptimize(span.last());
    }
}

BENCHMARK(dvdiv)->DenseRange(1, 8);
BENCHMARK(dvinv)->DenseRange(1, 8);
BENCHMARK(dvabs)->DenseRange(1, 8);
BENCHMARK(dvmax)->DenseRange(1, 8);
BENCHMARK(dvaxpy)->DenseRange(1, 8);
BENCHMARK(dvdot)->DenseRange(1, 8);
BENCHMARK(dvnrminf)->DenseRange(1, 8);
BENCHMARK(pattern)->DenseRange(1, 8);
BENCHMARK(tspan)->DenseRange(1, 8);

}  // namespace

BENCHMARK_MAIN();
