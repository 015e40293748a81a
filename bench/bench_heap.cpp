// SPDX-License-Identifier: Apache-2.0
// Large temporaries, the builders and the validating constructor against
// peers that do the same work without the library, in one run.
//
// Unlike bench_patterns, this program leaves the C library's allocator at its
// defaults: what a solver sees when it builds and drops large vectors step
// after step is the point here, page faults included.
//
//   solver_step/<n>          three FixedVector<double> temporaries of n
//                            elements, a dvaxpy into each, released
//   solver_step_prealloc/<n> the same step on three vectors built once: the
//                            fill the constructor does, then the dvaxpy
//   eye_pattern/<n>          vs eigen_set_identity/<n> (a new
//                            SparseMatrix<double> per iteration; also with
//                            64-bit indices, eigen_set_identity_i64), and
//                            eye_fill_and_copy_prealloc/<n>: the clearing,
//                            writing and copying the builder does, into
//                            vectors built once
//   full_pattern/<m>         m-by-m, vs fill_and_copy/<m>: ir and jc as
//                            std::vector, filled the same way and copied once
//                            each (the two copies the constructor makes); and
//                            fill_and_copy_prealloc/<m>, into vectors built once
//   validate/<nnz>           the validating constructor on a pattern of 10
//                            random rows per column, vs copy_only/<nnz>: the
//                            same two FixedVector copies without the checks
//   tspan/<n>                Tspan's validating constructor on n increasing
//                            points, vs tspan_copy_only/<n>: the copy alone;
//                            and tspan_vector_copy/<n>, the copy as a loop of
//                            64-byte vector stores (AVX-512F), vs the same
//   block_cycle/<bytes>      three heap blocks: request, write every byte,
//                            release; vs block_touch/<bytes>: the writes alone,
//                            into three blocks kept for the whole run. The ratio
//                            shows from which size the C library's page
//                            handling costs more than the work.
//   small_block/<bytes>      a heap request and release of a small block, vs
//                            c_library_block/<bytes>: posix_memalign and free
//
// With --keep_freed_memory the C library is told to keep freed memory, which
// shows every contestant, the peers included, without page-fault churn.
//
// At the end the program prints each family's ratio to its peer, from the
// best run of each (--benchmark_repetitions gives each figure several chances
// on a shared machine).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ratio_reporter.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "vantor/aligned_heap.hpp"

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
#include <Eigen/SparseCore>
#endif

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
using Index = std::int64_t;

// --- solver step -------------------------------------------------------------

// y = 1e-3 x + y into each of three vectors: the work of one step.
void stepOn(const FixedVector<double>& x, FixedVector<double>& a, FixedVector<double>& b,
            FixedVector<double>& c) {
    simulation_base::dvaxpy(1e-3, x, a);
    simulation_base::dvaxpy(1e-3, x, b);
    simulation_base::dvaxpy(1e-3, x, c);
}

void BM_solver_step(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const FixedVector<double> x(n, 1.0);
    for (auto _ : state) {
        FixedVector<double> a(n, 0.0);
        FixedVector<double> b(n, 0.0);
        FixedVector<double> c(n, 0.0);
        stepOn(x, a, b, c);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
    }
}

void BM_solver_step_prealloc(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const FixedVector<double> x(n, 1.0);
    FixedVector<double> a(n, 0.0);
    FixedVector<double> b(n, 0.0);
    FixedVector<double> c(n, 0.0);
    for (auto _ : state) {
        std::fill(a.begin(), a.end(), 0.0);
        std::fill(b.begin(), b.end(), 0.0);
        std::fill(c.begin(), c.end(), 0.0);
        stepOn(x, a, b, c);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
    }
}

// --- identity pattern ------------------------------------------------------------

void BM_eye_pattern(benchmark::State& state) {
    const auto n = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        const SparsityPattern p = simulation_base::eye_pattern(n);
        benchmark::DoNotOptimize(p.ir().data());
    }
}

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
template <typename StorageIndex>
void eigenIdentity(benchmark::State& state) {
    const auto n = static_cast<Eigen::Index>(state.range(0));
    for (auto _ : state) {
        Eigen::SparseMatrix<double, Eigen::ColMajor, StorageIndex> a(n, n);
        a.setIdentity();
        benchmark::DoNotOptimize(a.innerIndexPtr());
    }
}
void BM_eigen_set_identity(benchmark::State& state) { eigenIdentity<int>(state); }
void BM_eigen_set_identity_i64(benchmark::State& state) { eigenIdentity<std::int64_t>(state); }
#endif

// What the identity builder must do besides validating, into vectors built
// once: clear ir and jc (the temporaries are built all 0), write them, and
// copy both (the constructor's copies).
void BM_eye_fill_and_copy_prealloc(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<Index> ir(n), jc(n + 1), irCopy(n), jcCopy(n + 1);
    for (auto _ : state) {
        std::fill(ir.begin(), ir.end(), 0);
        std::fill(jc.begin(), jc.end(), 0);
        benchmark::ClobberMemory();
        for (std::size_t i = 0; i < n; ++i) {
            ir[i] = static_cast<Index>(i);
            jc[i] = static_cast<Index>(i);
        }
        jc[n] = static_cast<Index>(n);
        std::copy(ir.begin(), ir.end(), irCopy.begin());
        std::copy(jc.begin(), jc.end(), jcCopy.begin());
        benchmark::DoNotOptimize(irCopy.data());
        benchmark::DoNotOptimize(jcCopy.data());
    }
}

// --- full pattern -------------------------------------------------------------

void BM_full_pattern(benchmark::State& state) {
    const auto m = static_cast<std::uint64_t>(state.range(0));
    for (auto _ : state) {
        const SparsityPattern p = simulation_base::full_pattern(m, m);
        benchmark::DoNotOptimize(p.ir().data());
    }
}

// Column j lists rows 0 .. m - 1, as full_pattern writes them.
void fillFull(Index* ir, Index* jc, std::size_t m) {
    jc[0] = 0;
    std::size_t k = 0;
    for (std::size_t j = 0; j < m; ++j) {
        for (std::size_t i = 0; i < m; ++i) ir[k + i] = static_cast<Index>(i);
        k += m;
        jc[j + 1] = static_cast<Index>(k);
    }
}

void BM_fill_and_copy(benchmark::State& state) {
    const auto m = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        std::vector<Index> ir(m * m);
        std::vector<Index> jc(m + 1);
        fillFull(ir.data(), jc.data(), m);
        const std::vector<Index> irCopy(ir);
        const std::vector<Index> jcCopy(jc);
        benchmark::DoNotOptimize(irCopy.data());
        benchmark::DoNotOptimize(jcCopy.data());
    }
}

void BM_fill_and_copy_prealloc(benchmark::State& state) {
    const auto m = static_cast<std::size_t>(state.range(0));
    std::vector<Index> ir(m * m);
    std::vector<Index> jc(m + 1);
    std::vector<Index> irCopy(m * m);
    std::vector<Index> jcCopy(m + 1);
    for (auto _ : state) {
        fillFull(ir.data(), jc.data(), m);
        std::copy(ir.begin(), ir.end(), irCopy.begin());
        std::copy(jc.begin(), jc.end(), jcCopy.begin());
        benchmark::DoNotOptimize(irCopy.data());
        benchmark::DoNotOptimize(jcCopy.data());
    }
}

// --- validating constructor -------------------------------------------------------

constexpr Index kRowsPerColumn = 10;

// nnz / 10 columns of 10 distinct sorted random rows each, m = nnz / 10.
std::pair<FixedVector<Index>, FixedVector<Index>> randomColumns(std::size_t nnz) {
    const std::size_t n = nnz / kRowsPerColumn;
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<Index> row(0, static_cast<Index>(n) - 1);
    FixedVector<Index> ir(n * kRowsPerColumn, 0);
    FixedVector<Index> jc(n + 1, 0);
    std::vector<Index> column;
    for (std::size_t j = 0; j < n; ++j) {
        column.clear();
        while (column.size() < static_cast<std::size_t>(kRowsPerColumn)) {
            const Index r = row(rng);
            if (std::find(column.begin(), column.end(), r) == column.end()) column.push_back(r);
        }
        std::sort(column.begin(), column.end());
        std::copy(column.begin(), column.end(),
                  ir.begin() + static_cast<std::ptrdiff_t>(j) * kRowsPerColumn);
        jc[j + 1] = static_cast<Index>((j + 1) * kRowsPerColumn);
    }
    return {std::move(ir), std::move(jc)};
}

void BM_validate(benchmark::State& state) {
    const auto nnz = static_cast<std::size_t>(state.range(0));
    const auto [ir, jc] = randomColumns(nnz);
    const std::uint64_t n = jc.size() - 1;
    for (auto _ : state) {
        const SparsityPattern p(n, n, ir, jc);
        benchmark::DoNotOptimize(p.ir().data());
    }
}

void BM_copy_only(benchmark::State& state) {
    const auto nnz = static_cast<std::size_t>(state.range(0));
    const auto [ir, jc] = randomColumns(nnz);
    for (auto _ : state) {
        const FixedVector<Index> irCopy(ir);
        const FixedVector<Index> jcCopy(jc);
        benchmark::DoNotOptimize(irCopy.data());
        benchmark::DoNotOptimize(jcCopy.data());
    }
}

// --- time span -------------------------------------------------------------------

// n increasing time points; the constructor copies and checks them.
void BM_tspan(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    FixedVector<double> points(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) points[i] = 1e-3 * static_cast<double>(i);
    for (auto _ : state) {
        const simulation_base::Tspan span(points);
        benchmark::DoNotOptimize(&span);
    }
}

void BM_tspan_copy_only(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const FixedVector<double> points(n, 1.0);
    for (auto _ : state) {
        const FixedVector<double> copy(points);
        benchmark::DoNotOptimize(copy.data());
    }
}

// The same copy as a loop of 64-byte vector loads and stores, on a CPU with
// AVX-512F: what a copy made of vector stores, as the constructor's pass
// is, costs beside memcpy's (which may store whole lines without reading
// them first).
#if defined(__x86_64__)
typedef std::uint64_t Lanes8 __attribute__((vector_size(64)));

__attribute__((target("avx512f"), noinline)) void vectorStoreCopy(const double* from, double* to,
                                                                  std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Lanes8 v;
        std::memcpy(&v, from + i, sizeof v);
        std::memcpy(to + i, &v, sizeof v);
    }
    for (; i < n; ++i) to[i] = from[i];
}
#endif

void BM_tspan_vector_copy(benchmark::State& state) {
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx512f") == 0) {
        state.SkipWithError("the CPU has no AVX-512F");
        return;
    }
    const auto n = static_cast<std::size_t>(state.range(0));
    const FixedVector<double> points(n, 1.0);
    for (auto _ : state) {
        FixedVector<double> copy = FixedVector<double>::for_overwrite(n);
        vectorStoreCopy(points.data(), copy.data(), n);
        benchmark::DoNotOptimize(copy.data());
    }
#else
    state.SkipWithError("x86-64 only");
#endif
}

// --- single blocks --------------------------------------------------------------

// Three blocks at once, as a step with three temporaries holds them.
constexpr int kBlocks = 3;

void BM_block_cycle(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    for (auto _ : state) {
        void* blocks[kBlocks];
        for (void*& block : blocks) {
            block = heap->allocate(bytes);
            std::memset(block, 1, bytes);
            benchmark::DoNotOptimize(block);
        }
        for (void* block : blocks) heap->release(block);
    }
}

void BM_block_touch(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    void* blocks[kBlocks];
    for (void*& block : blocks) block = heap->allocate(bytes);
    for (auto _ : state) {
        for (void* block : blocks) {
            std::memset(block, 1, bytes);
            benchmark::DoNotOptimize(block);
        }
        benchmark::ClobberMemory();
    }
    for (void* block : blocks) heap->release(block);
}

void BM_small_block(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    for (auto _ : state) {
        void* block = heap->allocate(bytes);
        benchmark::DoNotOptimize(block);
        heap->release(block);
    }
}

void BM_c_library_block(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        void* block = nullptr;
        if (posix_memalign(&block, vantor::aligned_heap::alignment, bytes) != 0) std::abort();
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

void solverSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("n")->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
}
// m-by-m full patterns of about 10^4, 10^5 and 10^6 entries.
void fullSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("m")->Arg(100)->Arg(316)->Arg(1000)->Unit(benchmark::kMicrosecond);
}
void blockSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bytes")->Unit(benchmark::kMicrosecond);
    for (const std::int64_t kib : {8, 16, 32, 64, 128, 256, 1024, 8192}) b->Arg(kib * 1024);
}
void smallSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("bytes")->Arg(64)->Arg(1024)->Arg(16384);
}

BENCHMARK(BM_solver_step)->Apply(solverSizes);
BENCHMARK(BM_solver_step_prealloc)->Apply(solverSizes);
BENCHMARK(BM_eye_pattern)->Apply(solverSizes);
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
BENCHMARK(BM_eigen_set_identity)->Apply(solverSizes);
BENCHMARK(BM_eigen_set_identity_i64)->Apply(solverSizes);
#endif
BENCHMARK(BM_eye_fill_and_copy_prealloc)->Apply(solverSizes);
BENCHMARK(BM_full_pattern)->Apply(fullSizes);
BENCHMARK(BM_fill_and_copy)->Apply(fullSizes);
BENCHMARK(BM_fill_and_copy_prealloc)->Apply(fullSizes);
BENCHMARK(BM_validate)->ArgName("nnz")->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_copy_only)->ArgName("nnz")->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_tspan)->ArgName("n")->Arg(1000)->Apply(solverSizes);
BENCHMARK(BM_tspan_copy_only)->ArgName("n")->Arg(1000)->Apply(solverSizes);
BENCHMARK(BM_tspan_vector_copy)->ArgName("n")->Arg(1000)->Apply(solverSizes);
BENCHMARK(BM_block_cycle)->Apply(blockSizes);
BENCHMARK(BM_block_touch)->Apply(blockSizes);
BENCHMARK(BM_small_block)->Apply(smallSizes);
BENCHMARK(BM_c_library_block)->Apply(smallSizes);

// Each family's subject and peer, for the table of ratios at the end.
const std::vector<simulation_base::bench::RatioPair> kRatioPairs = {
    {"BM_solver_step/n:", "BM_solver_step_prealloc/n:"},
    {"BM_eye_pattern/n:", "BM_eigen_set_identity/n:"},
    {"BM_eye_pattern/n:", "BM_eigen_set_identity_i64/n:"},
    {"BM_eye_pattern/n:", "BM_eye_fill_and_copy_prealloc/n:"},
    {"BM_full_pattern/m:", "BM_fill_and_copy/m:"},
    {"BM_full_pattern/m:", "BM_fill_and_copy_prealloc/m:"},
    {"BM_validate/nnz:", "BM_copy_only/nnz:"},
    {"BM_tspan/n:", "BM_tspan_copy_only/n:"},
    {"BM_tspan_vector_copy/n:", "BM_tspan_copy_only/n:"},
    {"BM_block_cycle/bytes:", "BM_block_touch/bytes:"},
    {"BM_small_block/bytes:", "BM_c_library_block/bytes:"},
};

}  // namespace

int main(int argc, char** argv) {
    // --keep_freed_memory: tell the C library to keep what is freed (no
    // unmapping, no trimming), as bench_patterns does, so that the peers,
    // which allocate through it, show their figures without page faults.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep_freed_memory") != 0) continue;
        mallopt(M_MMAP_MAX, 0);
        mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
        for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
        --argc;
        break;
    }
    return simulation_base::bench::runWithRatios(argc, argv, kRatioPairs);
}
