// SPDX-License-Identifier: Apache-2.0
// FixedVector as a caller builds it: this one source is compiled three
// times, at -O1, at -O2 (CMake's RelWithDebInfo, Debian's package builds) and
// at -O3, since the vector's inline code runs at the caller's flags. Each subject has a peer
// that does the same bytes with the C library, in the same run:
//
//   build_value/<n>   FixedVector<double>(n, v), v known at run time
//   build_zero/<n>    FixedVector<double>(n)
//                     vs block_memset/<n>: a block of n * 8 bytes from the
//                     same heap, memset, released
//   build_i64/<n>     FixedVector<int64_t>(n, k), k known at run time,
//                     vs block_memset/<n>
//   for_overwrite/<n> FixedVector<int64_t>::for_overwrite(n), nothing
//                     written, vs block_only/<n>: a block from the same heap,
//                     released
//   fill/<n>          v.fill(x) vs memset/<n>: memset of the same block
//   copy/<n>          the copy constructor (copy_i64/<n>: of int64_t)
//                     vs block_memcpy/<n>: a block from the same heap,
//                     memcpy, released
//   assign/<n>        copy assignment vs block_memcpy_replace/<n>: a new
//                     block, memcpy, then the old block released, as the
//                     assignment must (two blocks live at once)
//   pattern_copy/<n>  a SparsityPattern's copy constructor (eye_pattern(n): ir
//                     of n entries, jc of n + 1) vs two_block_memcpy/<n>
//   tspan_copy/<n>    a Tspan's copy constructor vs block_memcpy/<n>
//   solver_step/<n>   three FixedVector<double>(n, 0.0) temporaries, a dvaxpy
//                     into each, released; vs solver_step_prealloc/<n>: the
//                     same step on three vectors built once, cleared by memset
//
// For n = 1 .. 8 each subject is also measured against what FixedVector did
// before it stored raw bytes, the standard vector with the same allocator:
// std_vector_value, std_vector_copy, std_fill.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "ratio_reporter.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "vantor/aligned_heap.hpp"

namespace {

using simulation_base::FixedVector;
using Storage = std::vector<double, simulation_base::aligned_allocator<double>>;

// A value the compiler cannot see: 1.5, whose bytes are not all equal.
double runTimeValue() {
    double value = 1.5;
    benchmark::DoNotOptimize(value);
    return value;
}

std::size_t length(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

// --- construction and fill -------------------------------------------------------

void BM_build_value(benchmark::State& state) {
    const std::size_t n = length(state);
    const double value = runTimeValue();
    for (auto _ : state) {
        FixedVector<double> v(n, value);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_build_zero(benchmark::State& state) {
    const std::size_t n = length(state);
    for (auto _ : state) {
        FixedVector<double> v(n);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_build_i64(benchmark::State& state) {
    const std::size_t n = length(state);
    std::int64_t value = 0x0102030405060708;
    benchmark::DoNotOptimize(value);
    for (auto _ : state) {
        FixedVector<std::int64_t> v(n, value);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_for_overwrite(benchmark::State& state) {
    const std::size_t n = length(state);
    for (auto _ : state) {
        auto v = FixedVector<std::int64_t>::for_overwrite(n);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_block_only(benchmark::State& state) {
    const std::size_t bytes = length(state) * sizeof(std::int64_t);
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    for (auto _ : state) {
        void* block = heap->allocate(bytes);
        benchmark::DoNotOptimize(block);
        heap->release(block);
    }
}

void BM_std_vector_value(benchmark::State& state) {
    const std::size_t n = length(state);
    const double value = runTimeValue();
    for (auto _ : state) {
        Storage v(n, value);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_block_memset(benchmark::State& state) {
    const std::size_t bytes = length(state) * sizeof(double);
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    for (auto _ : state) {
        void* block = heap->allocate(bytes);
        std::memset(block, 0x3F, bytes);
        benchmark::DoNotOptimize(block);
        heap->release(block);
    }
}

void BM_fill(benchmark::State& state) {
    FixedVector<double> v(length(state), 0.0);
    const double value = runTimeValue();
    for (auto _ : state) {
        v.fill(value);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
}

void BM_std_fill(benchmark::State& state) {
    FixedVector<double> v(length(state), 0.0);
    const double value = runTimeValue();
    for (auto _ : state) {
        std::fill(v.begin(), v.end(), value);
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
}

void BM_memset(benchmark::State& state) {
    FixedVector<double> v(length(state), 0.0);
    for (auto _ : state) {
        std::memset(v.data(), 0x3F, v.size() * sizeof(double));
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
}

// --- copies -------------------------------------------------------------------------

void BM_copy(benchmark::State& state) {
    const FixedVector<double> source(length(state), runTimeValue());
    for (auto _ : state) {
        FixedVector<double> copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_copy_i64(benchmark::State& state) {
    const FixedVector<std::int64_t> source(length(state), 7);
    for (auto _ : state) {
        FixedVector<std::int64_t> copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_std_vector_copy(benchmark::State& state) {
    const Storage source(length(state), runTimeValue());
    for (auto _ : state) {
        Storage copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
}

void BM_assign(benchmark::State& state) {
    const FixedVector<double> source(length(state), runTimeValue());
    FixedVector<double> target(length(state), 0.0);
    for (auto _ : state) {
        target = source;
        benchmark::DoNotOptimize(target.data());
    }
}

void BM_block_memcpy(benchmark::State& state) {
    const FixedVector<double> source(length(state), runTimeValue());
    const std::size_t bytes = source.size() * sizeof(double);
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    for (auto _ : state) {
        void* block = heap->allocate(bytes);
        std::memcpy(block, source.data(), bytes);
        benchmark::DoNotOptimize(block);
        heap->release(block);
    }
}

// What assignment must do: a new block before the old one is released, so
// two blocks are live for a moment and the target's block changes each time.
void BM_block_memcpy_replace(benchmark::State& state) {
    const FixedVector<double> source(length(state), runTimeValue());
    const std::size_t bytes = source.size() * sizeof(double);
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    void* held = heap->allocate(bytes);
    for (auto _ : state) {
        void* block = heap->allocate(bytes);
        std::memcpy(block, source.data(), bytes);
        benchmark::DoNotOptimize(block);
        heap->release(held);
        held = block;
    }
    heap->release(held);
}

void BM_pattern_copy(benchmark::State& state) {
    const simulation_base::SparsityPattern source =
        simulation_base::eye_pattern(static_cast<std::uint64_t>(length(state)));
    for (auto _ : state) {
        const simulation_base::SparsityPattern copy(source);
        benchmark::DoNotOptimize(copy.ir().data());
    }
}

void BM_two_block_memcpy(benchmark::State& state) {
    const FixedVector<std::int64_t> ir(length(state), 1);
    const FixedVector<std::int64_t> jc(length(state) + 1, 1);
    vantor::aligned_heap* const heap = vantor::aligned_heap::get_instance();
    for (auto _ : state) {
        void* irBlock = heap->allocate(ir.size() * sizeof(std::int64_t));
        std::memcpy(irBlock, ir.data(), ir.size() * sizeof(std::int64_t));
        void* jcBlock = heap->allocate(jc.size() * sizeof(std::int64_t));
        std::memcpy(jcBlock, jc.data(), jc.size() * sizeof(std::int64_t));
        benchmark::DoNotOptimize(irBlock);
        benchmark::DoNotOptimize(jcBlock);
        heap->release(jcBlock);
        heap->release(irBlock);
    }
}

void BM_tspan_copy(benchmark::State& state) {
    FixedVector<double> points(length(state), 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>(i);
    const simulation_base::Tspan source(points);
    for (auto _ : state) {
        const simulation_base::Tspan copy(source);
        benchmark::DoNotOptimize(&copy);
    }
}

// --- solver step ----------------------------------------------------------------------

// y = 1e-3 x + y into each of three vectors: the work of one step.
void stepOn(const FixedVector<double>& x, FixedVector<double>& a, FixedVector<double>& b,
            FixedVector<double>& c) {
    simulation_base::dvaxpy(1e-3, x, a);
    simulation_base::dvaxpy(1e-3, x, b);
    simulation_base::dvaxpy(1e-3, x, c);
}

void BM_solver_step(benchmark::State& state) {
    const std::size_t n = length(state);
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
    const std::size_t n = length(state);
    const FixedVector<double> x(n, 1.0);
    FixedVector<double> a(n, 0.0);
    FixedVector<double> b(n, 0.0);
    FixedVector<double> c(n, 0.0);
    for (auto _ : state) {
        std::memset(a.data(), 0, n * sizeof(double));
        std::memset(b.data(), 0, n * sizeof(double));
        std::memset(c.data(), 0, n * sizeof(double));
        stepOn(x, a, b, c);
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        benchmark::DoNotOptimize(c.data());
    }
}

void smallSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("n");
    for (const std::int64_t n : {1, 2, 4, 8}) b->Arg(n);
}
void largeSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("n")->Arg(10000)->Arg(100000)->Arg(1000000);
}
// Past the inline limit, where a block's fixed costs still weigh.
void middleSizes(benchmark::internal::Benchmark* b) { b->ArgName("n")->Arg(100)->Arg(1000); }
void allSizes(benchmark::internal::Benchmark* b) {
    smallSizes(b);
    middleSizes(b);
    largeSizes(b);
}

BENCHMARK(BM_build_value)->Apply(allSizes);
BENCHMARK(BM_build_zero)->Apply(allSizes);
BENCHMARK(BM_build_i64)->Apply(allSizes);
BENCHMARK(BM_for_overwrite)->Apply(allSizes);
BENCHMARK(BM_block_only)->Apply(allSizes);
BENCHMARK(BM_std_vector_value)->Apply(allSizes);
BENCHMARK(BM_block_memset)->Apply(allSizes);
BENCHMARK(BM_fill)->Apply(allSizes);
BENCHMARK(BM_std_fill)->Apply(allSizes);
BENCHMARK(BM_memset)->Apply(allSizes);
BENCHMARK(BM_copy)->Apply(allSizes);
BENCHMARK(BM_copy_i64)->Apply(allSizes);
BENCHMARK(BM_assign)->Apply(allSizes);
BENCHMARK(BM_std_vector_copy)->Apply(allSizes);
BENCHMARK(BM_block_memcpy)->Apply(allSizes);
BENCHMARK(BM_block_memcpy_replace)->Apply(allSizes);
BENCHMARK(BM_pattern_copy)->Apply(largeSizes);
BENCHMARK(BM_two_block_memcpy)->Apply(largeSizes);
BENCHMARK(BM_tspan_copy)->Apply(largeSizes);
BENCHMARK(BM_solver_step)->Apply(largeSizes);
BENCHMARK(BM_solver_step_prealloc)->Apply(largeSizes);

const std::vector<simulation_base::bench::RatioPair> kRatioPairs = {
    {"BM_build_value/n:", "BM_block_memset/n:"},
    {"BM_build_zero/n:", "BM_block_memset/n:"},
    {"BM_build_i64/n:", "BM_block_memset/n:"},
    {"BM_for_overwrite/n:", "BM_block_only/n:"},
    {"BM_fill/n:", "BM_memset/n:"},
    {"BM_copy/n:", "BM_block_memcpy/n:"},
    {"BM_copy_i64/n:", "BM_block_memcpy/n:"},
    {"BM_assign/n:", "BM_block_memcpy_replace/n:"},
    {"BM_pattern_copy/n:", "BM_two_block_memcpy/n:"},
    {"BM_tspan_copy/n:", "BM_block_memcpy/n:"},
    {"BM_solver_step/n:", "BM_solver_step_prealloc/n:"},
    {"BM_build_value/n:", "BM_std_vector_value/n:"},
    {"BM_fill/n:", "BM_std_fill/n:"},
    {"BM_copy/n:", "BM_std_vector_copy/n:"},
};

}  // namespace

int main(int argc, char** argv) {
    return simulation_base::bench::runWithRatios(argc, argv, kRatioPairs);
}
