// SPDX-License-Identifier: Apache-2.0
// Patterns from coordinate pairs: pattern_from_coordinates against two plain
// ways written in a few lines, Eigen's SparseMatrix::setFromTriplets and
// CSparse's cs_compress + cs_dupl + two cs_transpose (which also gives sorted
// columns), on the same pairs, built once outside the timed loops. Each
// iteration forms a new result from the pairs.
//
// Shapes (n-by-n, k distinct rows per column, given once or each pair twice,
// shuffled or already by column), as solver authors meet them:
//   shape 0  n = 1000, k = 200, twice, shuffled   (wide columns: a dense block)
//   shape 1  n = 2e4, k = 4, shuffled
//   shape 2  n = 1e5, k = 5, shuffled
//   shape 3  n = 1e5, k = 5, by column
//   shape 4  n = 1e5, k = 5, twice, shuffled
//   shape 5  n = 1e6, k = 5, twice, shuffled
//   shape 6  the five-point Laplacian on a 300 x 300 grid, assembled cell by
//            cell: each cell emits its couplings to its four neighbours and
//            to itself from each side, so every diagonal entry arrives five
//            times
// and files/<i>: the matrices of Debian's r-cran-matrix (when installed),
// their coordinates read once, then the pattern and its union with the
// diagonal (pattern_and_eye), against Eigen's setFromTriplets of the same
// pairs with the diagonal's.
//
// The plain ways:
//   two_sorts    counting sort of the pairs by row, then stably by column,
//                equal neighbours dropped;
//   column_sort  count, place by column, then std::sort each column and drop
//                repeats.
// Eigen and CSparse add the values of repeated pairs (ones here): that is
// the work of their routines, which have no pattern-only form. Our result passes through the
// validating constructor, which copies and checks it; that cost is part of the figure. items/s
// counts input pairs.
//
// --write_pairs=DIR writes each shape's pairs to DIR/shape<i>.bin (n, the
// number of pairs, then the rows, then the columns, as int64) for
// bench/coordinates_scipy.py, which times SciPy's coo -> csc on them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/support/coordinate_files.hpp"
#include "ratio_reporter.hpp"
#include "simulation_base/sparsity_pattern.hpp"

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
#include <Eigen/SparseCore>
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
#include <cs.h>
#endif

namespace {

using simulation_base::FixedVector;
using simulation_base::pattern_from_coordinates;
using simulation_base::SparsityPattern;
using Index = std::int64_t;

struct Pairs {
    std::int64_t m = 0;
    std::int64_t n = 0;
    std::vector<Index> rows;
    std::vector<Index> cols;
};

struct Shape {
    std::int64_t n, k;
    bool twice, shuffled;
};

constexpr Shape kShapes[] = {{1000, 200, true, true},  {20000, 4, false, true},
                             {100000, 5, false, true}, {100000, 5, false, false},
                             {100000, 5, true, true},  {1000000, 5, true, true}};
constexpr int kStencilShape = 6;
constexpr int kShapeCount = 7;

void shuffle(Pairs& p, std::mt19937_64& rng) {
    std::vector<std::size_t> order(p.rows.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), rng);
    Pairs shuffled{p.m, p.n, {}, {}};
    shuffled.rows.reserve(order.size());
    shuffled.cols.reserve(order.size());
    for (std::size_t k : order) {
        shuffled.rows.push_back(p.rows[k]);
        shuffled.cols.push_back(p.cols[k]);
    }
    p = std::move(shuffled);
}

// k distinct random rows in each column, column after column.
Pairs columns(const Shape& s) {
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<Index> row(0, s.n - 1);
    Pairs p{s.n, s.n, {}, {}};
    std::vector<Index> column;
    for (Index j = 0; j < s.n; ++j) {
        column.clear();
        while (static_cast<Index>(column.size()) < s.k) {
            const Index r = row(rng);
            if (std::find(column.begin(), column.end(), r) == column.end()) column.push_back(r);
        }
        for (int copy = 0; copy < (s.twice ? 2 : 1); ++copy) {
            for (Index r : column) {
                p.rows.push_back(r);
                p.cols.push_back(j);
            }
        }
    }
    if (s.shuffled) shuffle(p, rng);
    return p;
}

Pairs stencil(std::int64_t side) {
    Pairs p;
    p.m = p.n = side * side;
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

// Each shape's pairs, made on first use and kept for the whole run.
const Pairs& shapePairs(int shape) {
    static std::unique_ptr<Pairs> made[kShapeCount];
    if (!made[shape]) {
        made[shape] = std::make_unique<Pairs>(shape == kStencilShape ? stencil(300)
                                                                     : columns(kShapes[shape]));
    }
    return *made[shape];
}

// --- the matrix files --------------------------------------------------------

const char* const kFiles[] = {"jgl009.mtx", "pores_1.mtx", "lund_a.mtx", "lund_a.rsa",
                              "utm300.rua"};
constexpr int kFileCount = 5;

// A file's pairs, with the diagonal's appended (for the peers), read once.
struct FilePairs {
    Pairs pairs;
    Pairs withDiagonal;
};

const FilePairs* filePairs(int index) {
    static std::unique_ptr<FilePairs> read[kFileCount];
    if (!read[index]) {
        const std::filesystem::path path =
            std::filesystem::path("/usr/lib/R/library/Matrix/external") / kFiles[index];
        if (!std::filesystem::exists(path)) return nullptr;
        const auto file = simulation_base::testing::readCoordinates(path.string());
        auto made = std::make_unique<FilePairs>();
        made->pairs = {static_cast<Index>(file.m), static_cast<Index>(file.n), file.rows,
                       file.cols};
        made->withDiagonal = made->pairs;
        for (Index j = 0; j < made->pairs.n && j < made->pairs.m; ++j) {
            made->withDiagonal.rows.push_back(j);
            made->withDiagonal.cols.push_back(j);
        }
        read[index] = std::move(made);
    }
    return read[index].get();
}

// --- the library ---------------------------------------------------------------

void BM_library(benchmark::State& state) {
    const Pairs& p = shapePairs(static_cast<int>(state.range(0)));
    const FixedVector<Index> rows(p.rows.begin(), p.rows.end());
    const FixedVector<Index> cols(p.cols.begin(), p.cols.end());
    const auto m = static_cast<std::uint64_t>(p.m);
    const auto n = static_cast<std::uint64_t>(p.n);
    for (auto _ : state) {
        const SparsityPattern result = pattern_from_coordinates(m, n, rows, cols);
        benchmark::DoNotOptimize(result.nnz());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.rows.size()));
}

void BM_library_pattern_and_eye(benchmark::State& state) {
    const FilePairs* f = filePairs(static_cast<int>(state.range(0)));
    if (f == nullptr) {
        state.SkipWithError("no r-cran-matrix files");
        return;
    }
    const FixedVector<Index> rows(f->pairs.rows.begin(), f->pairs.rows.end());
    const FixedVector<Index> cols(f->pairs.cols.begin(), f->pairs.cols.end());
    const auto m = static_cast<std::uint64_t>(f->pairs.m);
    const auto n = static_cast<std::uint64_t>(f->pairs.n);
    for (auto _ : state) {
        const SparsityPattern a = pattern_from_coordinates(m, n, rows, cols);
        const SparsityPattern j = simulation_base::combine_pattern_eye(a);
        benchmark::DoNotOptimize(j.nnz());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(f->pairs.rows.size()));
}

// --- the plain ways --------------------------------------------------------------

struct Csc {
    std::vector<Index> ir, jc;
};

// Counting sort by row, then stably by column: each column's rows come out
// in increasing order, repeats next to each other, then dropped.
Csc twoSorts(const Pairs& p) {
    const auto m = static_cast<std::size_t>(p.m);
    const auto n = static_cast<std::size_t>(p.n);
    const std::size_t count = p.rows.size();
    std::vector<Index> rowStart(m + 1, 0);
    for (Index r : p.rows) ++rowStart[static_cast<std::size_t>(r) + 1];
    for (std::size_t i = 0; i < m; ++i) rowStart[i + 1] += rowStart[i];
    std::vector<Index> colsByRow(count);
    {
        std::vector<Index> next(rowStart.begin(), rowStart.end() - 1);
        for (std::size_t k = 0; k < count; ++k) {
            colsByRow[static_cast<std::size_t>(next[static_cast<std::size_t>(p.rows[k])]++)] =
                p.cols[k];
        }
    }
    Csc out;
    out.jc.assign(n + 1, 0);
    for (Index c : p.cols) ++out.jc[static_cast<std::size_t>(c) + 1];
    for (std::size_t j = 0; j < n; ++j) out.jc[j + 1] += out.jc[j];
    std::vector<Index> next(out.jc.begin(), out.jc.end() - 1);
    out.ir.resize(count);
    for (std::size_t i = 0; i < m; ++i) {
        for (Index q = rowStart[i]; q < rowStart[i + 1]; ++q) {
            const auto c = static_cast<std::size_t>(colsByRow[static_cast<std::size_t>(q)]);
            out.ir[static_cast<std::size_t>(next[c]++)] = static_cast<Index>(i);
        }
    }
    // Each column's rows are in order now: keep each once.
    Index write = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const Index begin = out.jc[j];
        const Index end = out.jc[j + 1];
        out.jc[j] = write;
        Index previous = -1;
        for (Index q = begin; q < end; ++q) {
            const Index row = out.ir[static_cast<std::size_t>(q)];
            if (row != previous) out.ir[static_cast<std::size_t>(write++)] = row;
            previous = row;
        }
    }
    out.jc[n] = write;
    out.ir.resize(static_cast<std::size_t>(write));
    return out;
}

// Count, place by column, sort each column, drop repeats.
Csc columnSort(const Pairs& p) {
    const auto n = static_cast<std::size_t>(p.n);
    const std::size_t count = p.rows.size();
    Csc out;
    out.jc.assign(n + 1, 0);
    for (Index c : p.cols) ++out.jc[static_cast<std::size_t>(c) + 1];
    for (std::size_t j = 0; j < n; ++j) out.jc[j + 1] += out.jc[j];
    std::vector<Index> next(out.jc.begin(), out.jc.end() - 1);
    out.ir.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        out.ir[static_cast<std::size_t>(next[static_cast<std::size_t>(p.cols[k])]++)] = p.rows[k];
    }
    Index write = 0;
    for (std::size_t j = 0; j < n; ++j) {
        Index* const begin = out.ir.data() + out.jc[j];
        Index* const end = out.ir.data() + out.jc[j + 1];
        std::sort(begin, end);
        Index* const kept = std::unique(begin, end);
        out.jc[j] = write;
        for (Index* q = begin; q != kept; ++q) out.ir[static_cast<std::size_t>(write++)] = *q;
    }
    out.jc[n] = write;
    out.ir.resize(static_cast<std::size_t>(write));
    return out;
}

template <Csc (*build)(const Pairs&)>
void plain(benchmark::State& state) {
    const Pairs& p = shapePairs(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Csc result = build(p);
        benchmark::DoNotOptimize(result.ir.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.rows.size()));
}
void BM_two_sorts(benchmark::State& state) { plain<twoSorts>(state); }
void BM_column_sort(benchmark::State& state) { plain<columnSort>(state); }

// --- Eigen ---------------------------------------------------------------------

#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
using EigenMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, std::int64_t>;
using EigenTriplet = Eigen::Triplet<double, std::int64_t>;

void eigenOn(benchmark::State& state, const Pairs& p) {
    std::vector<EigenTriplet> triplets;
    triplets.reserve(p.rows.size());
    for (std::size_t k = 0; k < p.rows.size(); ++k)
        triplets.emplace_back(p.rows[k], p.cols[k], 1.0);
    for (auto _ : state) {
        EigenMatrix result(p.m, p.n);
        result.setFromTriplets(triplets.begin(), triplets.end());
        benchmark::DoNotOptimize(result.nonZeros());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(p.rows.size()));
}

void BM_eigen(benchmark::State& state) {
    eigenOn(state, shapePairs(static_cast<int>(state.range(0))));
}

void BM_eigen_pattern_and_eye(benchmark::State& state) {
    const FilePairs* f = filePairs(static_cast<int>(state.range(0)));
    if (f == nullptr) {
        state.SkipWithError("no r-cran-matrix files");
        return;
    }
    eigenOn(state, f->withDiagonal);
}
#endif

// --- CSparse ---------------------------------------------------------------------

#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
struct CsFree {
    void operator()(cs_dl* a) const { cs_dl_spfree(a); }
};
using CsMatrix = std::unique_ptr<cs_dl, CsFree>;

// The pairs as a triplet matrix, made once; each iteration compresses it,
// drops repeats (cs_dupl adds their values, which it needs: ones here) and
// transposes twice without values, which sorts the rows.
void BM_csparse(benchmark::State& state) {
    const Pairs& p = shapePairs(static_cast<int>(state.range(0)));
    const auto count = static_cast<Index>(p.rows.size());
    const CsMatrix triplets(cs_dl_spalloc(p.m, p.n, count, 1, 1));
    std::copy(p.rows.begin(), p.rows.end(), triplets->i);
    std::copy(p.cols.begin(), p.cols.end(), triplets->p);
    std::fill(triplets->x, triplets->x + count, 1.0);
    triplets->nz = count;
    for (auto _ : state) {
        const CsMatrix compressed(cs_dl_compress(triplets.get()));
        cs_dl_dupl(compressed.get());
        const CsMatrix transposed(cs_dl_transpose(compressed.get(), 0));
        const CsMatrix sorted(cs_dl_transpose(transposed.get(), 0));
        benchmark::DoNotOptimize(sorted->i);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
#endif

void shapes(benchmark::internal::Benchmark* b) {
    b->ArgName("shape")->DenseRange(0, kShapeCount - 1)->Unit(benchmark::kMicrosecond);
}
void files(benchmark::internal::Benchmark* b) {
    b->ArgName("file")->DenseRange(0, kFileCount - 1)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_library)->Apply(shapes);
BENCHMARK(BM_two_sorts)->Apply(shapes);
BENCHMARK(BM_column_sort)->Apply(shapes);
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
BENCHMARK(BM_eigen)->Apply(shapes);
#endif
#if defined(SIMULATION_BASE_BENCH_HAVE_CSPARSE)
BENCHMARK(BM_csparse)->Apply(shapes);
#endif
BENCHMARK(BM_library_pattern_and_eye)->Apply(files);
#if defined(SIMULATION_BASE_BENCH_HAVE_EIGEN)
BENCHMARK(BM_eigen_pattern_and_eye)->Apply(files);
#endif

const std::vector<simulation_base::bench::RatioPair> kRatioPairs = {
    {"BM_library/shape:", "BM_two_sorts/shape:"},
    {"BM_library/shape:", "BM_column_sort/shape:"},
    {"BM_library/shape:", "BM_eigen/shape:"},
    {"BM_library/shape:", "BM_csparse/shape:"},
    {"BM_library_pattern_and_eye/file:", "BM_eigen_pattern_and_eye/file:"},
};

// Writes each shape's pairs for the SciPy script.
void writePairs(const std::string& dir) {
    std::filesystem::create_directories(dir);
    for (int shape = 0; shape < kShapeCount; ++shape) {
        const Pairs& p = shapePairs(shape);
        const std::string path = dir + "/shape" + std::to_string(shape) + ".bin";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) continue;
        const Index header[2] = {p.n, static_cast<Index>(p.rows.size())};
        std::fwrite(header, sizeof(Index), 2, out);
        std::fwrite(p.rows.data(), sizeof(Index), p.rows.size(), out);
        std::fwrite(p.cols.data(), sizeof(Index), p.cols.size(), out);
        std::fclose(out);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write_pairs=", 14) != 0) continue;
        writePairs(argv[i] + 14);
        return 0;
    }
    return simulation_base::bench::runWithRatios(argc, argv, kRatioPairs);
}
