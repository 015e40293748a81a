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
//
// Each runs twice: ftz_daz:0 in the default floating-point mode, ftz_daz:1
// with the caller's flush-to-zero and denormals-are-zero on (x86-64: MXCSR
// bits 15 and 6, as a library built with -ffast-math leaves them), which the
// library switches off for each call and on again afterwards. Their
// difference is what that switch costs a call; ftz_daz:0 against an older
// build shows what the test of the mode costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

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

// The caller's modes for one benchmark: flush-to-zero and denormals-are-zero
// on when the second argument is 1, back off at the end.
class CallerModes {
public:
    explicit CallerModes(const benchmark::State& state) : on_(state.range(1) != 0) {
#if defined(__x86_64__)
        if (on_) _mm_setcsr(_mm_getcsr() | 0x8040u);
#endif
    }
    ~CallerModes() {
#if defined(__x86_64__)
        if (on_) _mm_setcsr(_mm_getcsr() & ~0x8040u);
#endif
    }
    CallerModes(const CallerModes&) = delete;
    CallerModes& operator=(const CallerModes&) = delete;

private:
    bool on_;
};

void dvdiv(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvdiv(v.x, v.y);
        benchmark::ClobberMemory();
    }
}

void dvinv(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvinv(v.x);
        benchmark::ClobberMemory();
    }
}

void dvabs(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvabs(v.x);
        benchmark::ClobberMemory();
    }
}

void dvmax(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvmax(v.x, v.y);
        benchmark::ClobberMemory();
    }
}

void dvaxpy(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvaxpy(0.0, v.x, v.y);
        benchmark::ClobberMemory();
    }
}

void dvdot(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) benchmark::DoNotOptimize(simulation_base::dvdot(v.x, v.y));
}

void dvpow(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) {
        simulation_base::dvpow(v.x, 1.0);
        benchmark::ClobberMemory();
    }
}

void dvnrm2(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) benchmark::DoNotOptimize(simulation_base::dvnrm2(v.x));
}

void dvnrminf(benchmark::State& state) {
    const CallerModes modes(state);
    Operands v(length(state));
    for (auto _ : state) benchmark::DoNotOptimize(simulation_base::dvnrminf(v.x));
}

// The identity of order n through the validating constructor.
void pattern(benchmark::State& state) {
    const CallerModes modes(state);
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
    const CallerModes modes(state);
    const std::size_t n = length(state) + 1;
    FixedVector<double> points(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) points[i] = static_cast<double>(i);
    for (auto _ : state) {
        const simulation_base::Tspan span(points);
        benchmark::DoNotOptimize(span.last());
    }
}

// n = 1 .. 8, each in the default mode and with the caller's FTZ and DAZ on
// (x86-64 only: elsewhere the second run would be the first again).
void shortLengths(benchmark::internal::Benchmark* b) {
#if defined(__x86_64__)
    b->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {0, 1}})->ArgNames({"n", "ftz_daz"});
#else
    b->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {0}})->ArgNames({"n", "ftz_daz"});
#endif
}

BENCHMARK(dvdiv)->Apply(shortLengths);
BENCHMARK(dvinv)->Apply(shortLengths);
BENCHMARK(dvpow)->Apply(shortLengths);
BENCHMARK(dvabs)->Apply(shortLengths);
BENCHMARK(dvmax)->Apply(shortLengths);
BENCHMARK(dvaxpy)->Apply(shortLengths);
BENCHMARK(dvdot)->Apply(shortLengths);
BENCHMARK(dvnrm2)->Apply(shortLengths);
BENCHMARK(dvnrminf)->Apply(shortLengths);
BENCHMARK(pattern)->Apply(shortLengths);
BENCHMARK(tspan)->Apply(shortLengths);

}  // namespace

BENCHMARK_MAIN();
