// SPDX-License-Identifier: Apache-2.0
// What a call costs when there is almost no work: each exported kernel at
// n = 1, 3, 8 and 32 beside the same sequential definition written inline
// in the caller, and the validating constructors at n = 1 to 8, where the
// time is the call, the size test, the dispatch and the floating-point mode,
// not the arithmetic. Solvers call kernels on short vectors (a few unknowns
// per cell or per species) in inner loops.
//
// This program is built as a caller builds it: g++ -O2 -ffp-contract=off
// and nothing else (bench/CMakeLists.txt), so the inline definitions are
// what such a caller's compiler makes of them, with the library's bits.
//
//   <kernel>/library/n:N/ftz_daz:F   the exported kernel
//   <kernel>/inline/n:N/ftz_daz:0    its definition as a loop in the caller
//
// Each benchmark runs one call per iteration on warm operands that stay
// ordinary: y = x / y and x = 1 / x alternate between two values, dvaxpy adds
// 0 x. The pattern and span constructors copy their arguments, so they also
// pay the heap's small-block path.
//
// The library runs twice: ftz_daz:0 in the default floating-point mode, and
// ftz_daz:1 with the caller's flush-to-zero and denormals-are-zero on (x86-64:
// MXCSR bits 15 and 6, as a library built with -ffast-math leaves them),
// which the library switches off for each call and on again afterwards. The
// program ends with the table of library over inline, best against best.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "ratio_reporter.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"

namespace {

using simulation_base::FixedVector;
using Vec = FixedVector<double>;

struct Operands {
    explicit Operands(std::size_t n) : x(n, 2.0), y(n, 1.0) { benchmark::DoNotOptimize(p); }
    Vec x;
    Vec y;
    double p = 1.0;  // dvpow's exponent, unknown to the compiler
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

// --- The definitions, inline: what a caller writes in place of a call. ---

double magnitude(double v) {
    std::uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    b &= 0x7FFFFFFFFFFFFFFFu;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

void inlineDiv(const Vec& x, Vec& y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] / y[i];
}
void inlineInv(Vec& x) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 1.0 / x[i];
}
void inlinePow(Vec& x, double p) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::pow(x[i], p);
}
void inlineAbs(Vec& x) {
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = magnitude(x[i]);
}
void inlineMax(const Vec& x, Vec& y) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] > y[i]) y[i] = x[i];
    }
}
void inlineAxpy(double a, const Vec& x, Vec& y) {
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = a * x[i] + y[i];
}
double inlineDot(const Vec& x, const Vec& y) {
    double s = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) s = s + x[i] * y[i];
    return s;
}
double inlineNrm2(const Vec& x) { return std::sqrt(inlineDot(x, x)); }
double inlineNrminf(const Vec& x) {
    double m = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double v = magnitude(x[i]);
        if (!(m > v)) m = v;
    }
    return m;
}

// Each kernel once through the library and once inline, the same loop.
#define SIMULATION_BASE_SHORT_CALL(kernel, call, definition)                     \
    void kernel##_library(benchmark::State& state) {                             \
        const CallerModes modes(state);                                          \
        Operands v(length(state));                                               \
        for (auto _ : state) {                                                   \
            call;                                                                \
            benchmark::ClobberMemory();                                          \
        }                                                                        \
    }                                                                            \
    void kernel##_inline(benchmark::State & state) {                             \
        Operands v(length(state));                                               \
        for (auto _ : state) {                                                   \
            definition;                                                          \
            benchmark::ClobberMemory();                                          \
        }                                                                        \
    }                                                                            \
    BENCHMARK(kernel##_library)->Name(#kernel "/library")->Apply(kernelLengths); \
    BENCHMARK(kernel##_inline)->Name(#kernel "/inline")->Apply(inlineLengths);

// n = 1, 3, 8, 32; the library in the default mode and with the caller's FTZ
// and DAZ on (x86-64 only: elsewhere the second run would be the first).
void kernelLengths(benchmark::internal::Benchmark* b) {
#if defined(__x86_64__)
    b->ArgsProduct({{1, 3, 8, 32}, {0, 1}})->ArgNames({"n", "ftz_daz"});
#else
    b->ArgsProduct({{1, 3, 8, 32}, {0}})->ArgNames({"n", "ftz_daz"});
#endif
}
void inlineLengths(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1, 3, 8, 32}, {0}})->ArgNames({"n", "ftz_daz"});
}

namespace sb = simulation_base;
SIMULATION_BASE_SHORT_CALL(dvdiv, sb::dvdiv(v.x, v.y), inlineDiv(v.x, v.y))
SIMULATION_BASE_SHORT_CALL(dvinv, sb::dvinv(v.x), inlineInv(v.x))
SIMULATION_BASE_SHORT_CALL(dvpow, sb::dvpow(v.x, v.p), inlinePow(v.x, v.p))
SIMULATION_BASE_SHORT_CALL(dvabs, sb::dvabs(v.x), inlineAbs(v.x))
SIMULATION_BASE_SHORT_CALL(dvmax, sb::dvmax(v.x, v.y), inlineMax(v.x, v.y))
SIMULATION_BASE_SHORT_CALL(dvaxpy, sb::dvaxpy(0.0, v.x, v.y), inlineAxpy(0.0, v.x, v.y))
SIMULATION_BASE_SHORT_CALL(dvdot, benchmark::DoNotOptimize(sb::dvdot(v.x, v.y)),
                           benchmark::DoNotOptimize(inlineDot(v.x, v.y)))
SIMULATION_BASE_SHORT_CALL(dvnrm2, benchmark::DoNotOptimize(sb::dvnrm2(v.x)),
                           benchmark::DoNotOptimize(inlineNrm2(v.x)))
SIMULATION_BASE_SHORT_CALL(dvnrminf, benchmark::DoNotOptimize(sb::dvnrminf(v.x)),
                           benchmark::DoNotOptimize(inlineNrminf(v.x)))
#undef SIMULATION_BASE_SHORT_CALL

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

// n = 1 .. 8, each in the default mode and with the caller's FTZ and DAZ on.
void shortLengths(benchmark::internal::Benchmark* b) {
#if defined(__x86_64__)
    b->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {0, 1}})->ArgNames({"n", "ftz_daz"});
#else
    b->ArgsProduct({benchmark::CreateDenseRange(1, 8, 1), {0}})->ArgNames({"n", "ftz_daz"});
#endif
}

BENCHMARK(pattern)->Apply(shortLengths);
BENCHMARK(tspan)->Apply(shortLengths);

const std::vector<simulation_base::bench::RatioPair> kRatioPairs = {
    {"dvdiv/library/", "dvdiv/inline/"},       {"dvinv/library/", "dvinv/inline/"},
    {"dvpow/library/", "dvpow/inline/"},       {"dvabs/library/", "dvabs/inline/"},
    {"dvmax/library/", "dvmax/inline/"},       {"dvaxpy/library/", "dvaxpy/inline/"},
    {"dvdot/library/", "dvdot/inline/"},       {"dvnrm2/library/", "dvnrm2/inline/"},
    {"dvnrminf/library/", "dvnrminf/inline/"},
};

}  // namespace

int main(int argc, char** argv) {
    return simulation_base::bench::runWithRatios(argc, argv, kRatioPairs);
}
