// SPDX-License-Identifier: Apache-2.0
// Pattern builders and unions against peers on the same inputs.
//
// Union inputs: two random square n-by-n patterns with k distinct random rows
// per column (n = 10^3 .. 10^6 with k = 5, and a denser n = 2000 with
// k = 200), built once outside the timed loops. Each peer forms a new result
// per iteration, as combine_patterns does:
//   Eigen    C = A + B on SparseMatrix<double> holding ones (values computed),
//            A + I with a prebuilt identity for the diagonal case;
//   CSparse  cs_add on pattern-only matrices (no values), then two
//            cs_transpose calls, which is how CSparse sorts row indices.
// The result of combine_patterns also passes through the validating
// constructor, which copies and checks it; that cost is part of the figure.
//
// The builders are limited by memory traffic: bytes/s counts the bytes of ir
// and jc written once by the builder and once more by the constructor's copy.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "simulation_base/sparsity_pattern.hpp"

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
#include <Eigen/SparseCore>
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
#include <cs.h>
#endif

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;

// Compressed-sparse-column arrays of one pattern.
struct Csc {
    std::int64_t n = 0;
    std::vector<std::int64_t> ir;
    std::vector<std::int64_t> jc;
};

// k distinct rows per column, uniformly drawn, sorted.
Csc randomCsc(std::int64_t n, std::int64_t k, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::int64_t> row(0, n - 1);
    Csc p;
    p.n = n;
    p.jc.reserve(static_cast<std::size_t>(n) + 1);
    p.ir.reserve(static_cast<std::size_t>(n * k));
    p.jc.push_back(0);
    std::vector<std::int64_t> column;
    for (std::int64_t j = 0; j < n; ++j) {
        column.clear();
        while (static_cast<std::int64_t>(column.size()) < k) {
            const std::int64_t r = row(rng);
            if (std::find(column.begin(), column.end(), r) == column.end()) column.push_back(r);
        }
        std::sort(column.begin(), column.end());
        p.ir.insert(p.ir.end(), column.begin(), column.end());
        p.jc.push_back(static_cast<std::int64_t>(p.ir.size()));
    }
    return p;
}

Csc identityCsc(std::int64_t n) {
    Csc p;
    p.n = n;
    for (std::int64_t j = 0; j < n; ++j) {
        p.ir.push_back(j);
        p.jc.push_back(j);
    }
    p.jc.push_back(n);
    return p;
}

FixedVector<std::int64_t> fixed(const std::vector<std::int64_t>& v) {
    FixedVector<std::int64_t> f(v.size(), 0);
    std::copy(v.begin(), v.end(), f.begin());
    return f;
}

SparsityPattern patternOf(const Csc& p) {
    const auto n = static_cast<std::uint64_t>(p.n);
    return SparsityPattern(n, n, fixed(p.ir), fixed(p.jc));
}

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
using EigenMatrix = Eigen::SparseMatrix<double>;

EigenMatrix eigenOf(const Csc& p) {
    const auto n = static_cast<Eigen::Index>(p.n);
    EigenMatrix a(n, n);
    a.resizeNonZeros(static_cast<Eigen::Index>(p.ir.size()));
    std::copy(p.jc.begin(), p.jc.end(), a.outerIndexPtr());
    std::copy(p.ir.begin(), p.ir.end(), a.innerIndexPtr());
    std::fill(a.valuePtr(), a.valuePtr() + p.ir.size(), 1.0);
    return a;
}
#endif

#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
struct CsFree {
    void operator()(cs_dl* a) const { cs_dl_spfree(a); }
};
using CsMatrix = std::unique_ptr<cs_dl, CsFree>;

// Pattern only (no values), the cheaper form for CSparse.
CsMatrix csparseOf(const Csc& p) {
    CsMatrix a(cs_dl_spalloc(p.n, p.n, static_cast<std::int64_t>(p.ir.size()), 0, 0));
    std::copy(p.jc.begin(), p.jc.end(), a->p);
    std::copy(p.ir.begin(), p.ir.end(), a->i);
    return a;
}

// cs_add leaves each column's rows unsorted; transposing twice sorts them.
CsMatrix csparseUnion(const cs_dl* a, const cs_dl* b) {
    const CsMatrix sum(cs_dl_add(a, b, 1.0, 1.0));
    const CsMatrix transposed(cs_dl_transpose(sum.get(), 0));
    return CsMatrix(cs_dl_transpose(transposed.get(), 0));
}
#endif

// The inputs of one size, built on first use and kept for the whole run.
struct UnionInputs {
    Csc a, b, eye;
    SparsityPattern pa, pb;
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
    EigenMatrix ea, eb, ei;
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
    CsMatrix ca, cb, ci;
#endif

    UnionInputs(std::int64_t n, std::int64_t k)
        : a(randomCsc(n, k, 1)),
          b(randomCsc(n, k, 2)),
          eye(identityCsc(n)),
          pa(patternOf(a)),
          pb(patternOf(b))
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
          ,
          ea(eigenOf(a)),
          eb(eigenOf(b)),
          ei(eigenOf(eye))
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
          ,
          ca(csparseOf(a)),
          cb(csparseOf(b)),
          ci(csparseOf(eye))
#endif
    {
    }
};

const UnionInputs& inputs(const benchmark::State& state) {
    static std::map<std::pair<std::int64_t, std::int64_t>, std::unique_ptr<UnionInputs>> cache;
    const auto key = std::make_pair(state.range(0), state.range(1));
    auto& slot = cache[key];
    if (!slot) slot = std::make_unique<UnionInputs>(key.first, key.second);
    return *slot;
}

void unionCounters(benchmark::State& state, std::uint64_t resultEntries) {
    state.counters["nnz"] = static_cast<double>(resultEntries);
}

// --- union of two patterns --------------------------------------------------

void BM_combine_patterns(benchmark::State& state) {
    const UnionInputs& in = inputs(state);
    std::uint64_t nnz = 0;
    for (auto _ : state) {
        const SparsityPattern c = simulation_base::combine_patterns(in.pa, in.pb);
        nnz = c.nnz();
        benchmark::DoNotOptimize(c.ir().data());
    }
    unionCounters(state, nnz);
}

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
void BM_eigen_sum(benchmark::State& state) {
    const UnionInputs& in = inputs(state);
    std::uint64_t nnz = 0;
    for (auto _ : state) {
        const EigenMatrix c = in.ea + in.eb;
        nnz = static_cast<std::uint64_t>(c.nonZeros());
        benchmark::DoNotOptimize(c.innerIndexPtr());
    }
    unionCounters(state, nnz);
}
#endif

#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
void BM_csparse_add_sort(benchmark::State& state) {
    const UnionInputs& in = inputs(state);
    std::uint64_t nnz = 0;
    for (auto _ : state) {
        const CsMatrix c = csparseUnion(in.ca.get(), in.cb.get());
        nnz = static_cast<std::uint64_t>(c->p[c->n]);
        benchmark::DoNotOptimize(c->i);
    }
    unionCounters(state, nnz);
}
#endif

// --- union with the main diagonal ----------------------------------------

void BM_combine_pattern_eye(benchmark::State& state) {
    const UnionInputs& in = inputs(state);
    std::uint64_t nnz = 0;
    for (auto _ : state) {
        const SparsityPattern c = simulation_base::combine_pattern_eye(in.pa);
        nnz = c.nnz();
        benchmark::DoNotOptimize(c.ir().data());
    }
    unionCounters(state, nnz);
}

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
void BM_eigen_sum_eye(benchmark::State& state) {
    const UnionInputs& in = inputs(state);
    std::uint64_t nnz = 0;
    for (auto _ : state) {
        const EigenMatrix c = in.ea + in.ei;
        nnz = static_cast<std::uint64_t>(c.nonZeros());
        benchmark::DoNotOptimize(c.innerIndexPtr());
    }
    unionCounters(state, nnz);
}
#endif

#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
void BM_csparse_add_sort_eye(benchmark::State& state) {
    const UnionInputs& in = inputs(state);
    std::uint64_t nnz = 0;
    for (auto _ : state) {
        const CsMatrix c = csparseUnion(in.ca.get(), in.ci.get());
        nnz = static_cast<std::uint64_t>(c->p[c->n]);
        benchmark::DoNotOptimize(c->i);
    }
    unionCounters(state, nnz);
}
#endif

void unionSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"n", "k"});
    for (const std::int64_t n : {1000, 10000, 100000, 1000000}) b->Args({n, 5});
    b->Args({2000, 200});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_combine_patterns)->Apply(unionSizes);
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
BENCHMARK(BM_eigen_sum)->Apply(unionSizes);
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
BENCHMARK(BM_csparse_add_sort)->Apply(unionSizes);
#endif
BENCHMARK(BM_combine_pattern_eye)->Apply(unionSizes);
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
BENCHMARK(BM_eigen_sum_eye)->Apply(unionSizes);
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
BENCHMARK(BM_csparse_add_sort_eye)->Apply(unionSizes);
#endif

// --- builders -------------------------------------------------------------

void builderBytes(benchmark::State& state, const SparsityPattern& p) {
    const auto bytes = 2 * (p.ir().size() + p.jc().size()) * sizeof(std::int64_t);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_zero_pattern(benchmark::State& state) {
    const auto n = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        const SparsityPattern p = simulation_base::zero_pattern(n, n);
        benchmark::DoNotOptimize(p.jc().data());
    }
    builderBytes(state, simulation_base::zero_pattern(n, n));
}

void BM_eye_pattern(benchmark::State& state) {
    const auto n = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        const SparsityPattern p = simulation_base::eye_pattern(n);
        benchmark::DoNotOptimize(p.ir().data());
    }
    builderBytes(state, simulation_base::eye_pattern(n));
}

void BM_full_pattern(benchmark::State& state) {
    const auto n = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        const SparsityPattern p = simulation_base::full_pattern(n, n);
        benchmark::DoNotOptimize(p.ir().data());
    }
    builderBytes(state, simulation_base::full_pattern(n, n));
}

BENCHMARK(BM_zero_pattern)->ArgName("n")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_eye_pattern)->ArgName("n")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
// n-by-n: 10^4 and 4 * 10^6 entries.
BENCHMARK(BM_full_pattern)->ArgName("n")->Arg(100)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Every contestant allocates through the C library (the aligned heap
    // takes its blocks from it). Left to its defaults it returns large freed
    // blocks to the kernel and takes fresh zeroed pages for the next call,
    // at a cost that depends on which benchmarks ran before. Keeping freed
    // memory in the process makes each figure measure the work alone.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
