// SPDX-License-Identifier: Apache-2.0
// pattern_from_coordinates: fixed cases, agreement with a set model on random
// pairs in any order, refusals before any heap request, heap traffic and
// release on every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "coordinate_files.hpp"
#include "expectations.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace {

// Serves as a column count at two limits: with a pair present it is refused as a column range, and
// with no pairs it makes n + 1 wrap to 0.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The pattern of a set of (column, row) pairs, built column by column.
SparsityPattern modelPattern(std::uint64_t m, std::uint64_t n,
                             const std::set<std::pair<std::int64_t, std::int64_t>>& pairs) {
    // The set orders its pairs by column and then by row and holds each once, so appending rows in
    // iteration order gives ir its final order with repeats already gone.
    Indices ir;
    Indices jc(n + 1, 0);
    for (const auto& [column, row] : pairs) {
        ir.push_back(row);
        // Counts are kept one place to the right of their column, so jc[0] stays 0 and the running
        // sum below turns counts into column starts.
        ++jc[static_cast<std::size_t>(column) + 1];
    }
    // With n = 2, three entries in column 0 and one in column 1, the counts {0, 3, 1} become {0,
    // 3, 4}.
    for (std::size_t j = 1; j <= n; ++j) jc[j] += jc[j - 1];
    return makePattern(m, n, ir, jc);
}

TEST(PatternFromCoordinates, FixedCases) {
    const struct {
        const char* name;
        std::uint64_t m, n;
        Indices rows, cols, ir, jc;
        bool full;
    } rows[] = {
        {"no pairs", 3, 2, {}, {}, {}, {0, 0, 0}, false},
        {"0-by-0", 0, 0, {}, {}, {}, {0}, false},
        {"one pair", 3, 2, {2}, {1}, {2}, {0, 0, 1}, false},
        {"reversed order", 3, 2, {2, 1, 0, 2}, {1, 0, 0, 0}, {0, 1, 2, 2}, {0, 3, 4}, false},
        {"duplicates merged", 2, 2, {1, 1, 0, 1}, {0, 0, 0, 0}, {0, 1}, {0, 2, 2}, false},
        {"every position, twice",
         2,
         2,
         {0, 1, 0, 1, 1, 0, 1, 0},
         {0, 0, 1, 1, 1, 1, 0, 0},
         {0, 1, 0, 1},
         {0, 2, 4},
         true},
        {"empty columns between", 4, 4, {3, 0}, {3, 0}, {0, 3}, {0, 1, 1, 1, 2}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const SparsityPattern p = patternFromPairs(row.m, row.n, row.rows, row.cols);
        EXPECT_EQ(contents(p.ir()), row.ir);
        EXPECT_EQ(contents(p.jc()), row.jc);
        EXPECT_EQ(p.nzmax(), p.nnz());
        EXPECT_EQ(p.isFull(), row.full);
    }
}

// Random pairs with many repeats (few rows and columns) and with few (many),
// in random order: the same pattern as the set model, and the same pattern
// for every order of the same pairs, column order included.
TEST(PatternFromCoordinates, AgreesWithTheModelInAnyOrder) {
    std::mt19937_64 random(20240611);
    const struct {
        std::uint64_t m, n;
        std::size_t pairs;
    } shapes[] = {{1, 1, 5},
                  {3, 4, 40},
                  {50, 7, 60},
                  {1000, 1000, 300},
                  {17, 1, 100},
                  // wide columns: dense bands, bands about as wide as the
                  // widest whose rows are marked rather than sorted, and
                  // rows spread far apart
                  {1000, 20, 8000},
                  {65536, 2, 3000},
                  {65537, 2, 3000},
                  {200000, 3, 300}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(::testing::Message() << shape.m << "-by-" << shape.n);
        for (int round = 0; round < 20; ++round) {
            Indices rows;
            Indices cols;
            std::set<std::pair<std::int64_t, std::int64_t>> pairs;
            for (std::size_t k = 0; k < shape.pairs; ++k) {
                const auto r = static_cast<std::int64_t>(random() % shape.m);
                const auto c = static_cast<std::int64_t>(random() % shape.n);
                rows.push_back(r);
                cols.push_back(c);
                pairs.emplace(c, r);
            }
            const SparsityPattern want = modelPattern(shape.m, shape.n, pairs);
            EXPECT_EQ(patternFromPairs(shape.m, shape.n, rows, cols), want);
            std::vector<std::size_t> order(rows.size());
            for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
            // The pattern of the same pairs taken in `order`.
            const auto patternInOrder = [&] {
                Indices orderedRows;
                Indices orderedCols;
                for (std::size_t k : order) {
                    orderedRows.push_back(rows[k]);
                    orderedCols.push_back(cols[k]);
                }
                return patternFromPairs(shape.m, shape.n, orderedRows, orderedCols);
            };
            std::shuffle(order.begin(), order.end(), random);
            EXPECT_EQ(patternInOrder(), want);
            // In column order, rows still at random: the order a file written
            // column by column gives, which takes a path of its own.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t x, std::size_t y) { return cols[x] < cols[y]; });
            EXPECT_EQ(patternInOrder(), want);
        }
    }
}

// Every column length up to 40, which covers each length that its own
// sort handles and the marked columns beyond: rows at random (with
// repeats), in reverse order, and already in order.
TEST(PatternFromCoordinates, SortsColumnsOfEveryLength) {
    std::mt19937_64 random(7);
    for (std::size_t length = 1; length <= 40; ++length) {
        SCOPED_TRACE(::testing::Message() << length << " rows");
        Indices rows;
        Indices cols;
        std::set<std::pair<std::int64_t, std::int64_t>> pairs;
        for (std::size_t k = 0; k < length; ++k) {
            const std::int64_t atRandom = static_cast<std::int64_t>(random() % 50);
            const auto descending = static_cast<std::int64_t>(length - 1 - k);
            const auto ascending = static_cast<std::int64_t>(k);
            const std::int64_t column[] = {atRandom, descending, ascending};
            for (std::int64_t j = 0; j < 3; ++j) {
                rows.push_back(column[j]);
                cols.push_back(j);
                pairs.emplace(j, column[j]);
            }
        }
        EXPECT_EQ(patternFromPairs(50, 3, rows, cols), modelPattern(50, 3, pairs));
    }
}

// Matrices that no one here wrote, as Debian ships them (r-cran-matrix):
// each file's pairs give the pattern of the model, and its union with the
// diagonal adds exactly the diagonal; one matrix in both formats gives one
// pattern; the file with a zero index is refused for its row.
TEST(PatternFromCoordinates, RealMatricesFromFiles) {
    const std::filesystem::path dir = SIMULATION_BASE_MATRIX_FILES;
    if (!std::filesystem::exists(dir / "wrong.mtx")) {
        GTEST_SKIP() << "no matrix files in " << dir.string()
                     << " (Debian's r-cran-matrix; scripts/setup-debian.sh test installs it)";
    }
    const auto patternOfFile = [&](const char* name) {
        const auto file = simulation_base::testing::readCoordinates((dir / name).string());
        return pattern_from_coordinates(file.m, file.n, indices(file.rows), indices(file.cols));
    };
    for (const char* name :
         {"jgl009.mtx", "lund_a.mtx", "pores_1.mtx", "lund_a.rsa", "utm300.rua"}) {
        SCOPED_TRACE(name);
        const auto file = simulation_base::testing::readCoordinates((dir / name).string());
        ASSERT_GT(file.rows.size(), 0u);
        std::set<std::pair<std::int64_t, std::int64_t>> pairs;
        for (std::size_t k = 0; k < file.rows.size(); ++k)
            pairs.emplace(file.cols[k], file.rows[k]);
        const SparsityPattern p = patternOfFile(name);
        EXPECT_EQ(p, modelPattern(file.m, file.n, pairs));
        for (std::uint64_t j = 0; j < file.n && j < file.m; ++j) {
            pairs.emplace(static_cast<std::int64_t>(j), static_cast<std::int64_t>(j));
        }
        EXPECT_EQ(simulation_base::combine_pattern_eye(p), modelPattern(file.m, file.n, pairs));
    }
    EXPECT_EQ(patternOfFile("lund_a.mtx"), patternOfFile("lund_a.rsa"));
    EXPECT_THROWS_MESSAGE(patternOfFile("wrong.mtx"), id::kSparsityPatternRowIndexInvalid);
}

// Refused before any heap request, the first faulty pair deciding and its
// row tested before its column; the caller's vectors are left as they were.
TEST(PatternFromCoordinates, RefusesFaultyPairsBeforeAnyHeapRequest) {
    const struct {
        const char* name;
        std::uint64_t m, n;
        Indices rows, cols;
        const char* identifier;
    } cases[] = {
        {"unequal lengths",
         3,
         3,
         {0, 1},
         {0},
         id::kSparsityPatternCoordinateVectorsInconsistentLength},
        {"lengths before ranges",
         3,
         3,
         {-1},
         {},
         id::kSparsityPatternCoordinateVectorsInconsistentLength},
        {"row m", 3, 3, {0, 3}, {0, 0}, id::kSparsityPatternRowIndexInvalid},
        {"row -1", 3, 3, {-1}, {0}, id::kSparsityPatternRowIndexInvalid},
        {"column n", 3, 3, {0, 1}, {0, 3}, id::kSparsityPatternColumnIndexInvalid},
        {"column -1", 3, 3, {0}, {-1}, id::kSparsityPatternColumnIndexInvalid},
        {"row before column in one pair", 3, 3, {5}, {5}, id::kSparsityPatternRowIndexInvalid},
        {"an earlier bad column beats a later bad row",
         3,
         3,
         {0, 9},
         {9, 0},
         id::kSparsityPatternColumnIndexInvalid},
        {"m = 0", 0, 3, {0}, {0}, id::kSparsityPatternRowIndexInvalid},
        {"m >= 2^63 refuses every row",
         std::uint64_t{1} << 63,
         1,
         {0},
         {0},
         id::kSparsityPatternRowIndexInvalid},
        {"n >= 2^63 refuses every column",
         1,
         kU64Max,
         {0},
         {0},
         id::kSparsityPatternColumnIndexInvalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedVector<std::int64_t> rows = indices(c.rows);
        const FixedVector<std::int64_t> cols = indices(c.cols);
        TestHeap heap;
        EXPECT_THROWS_MESSAGE(pattern_from_coordinates(c.m, c.n, rows, cols), c.identifier);
        EXPECT_TRUE(heap.events().empty());
        EXPECT_EQ(contents(rows), c.rows);
        EXPECT_EQ(contents(cols), c.cols);
    }
    TestHeap heap;
    EXPECT_THROWS_LENGTH_ERROR(patternFromPairs(1, kU64Max, {}, {}));
    EXPECT_TRUE(heap.events().empty());
}

// jc, the rows placed by column, ir only when pairs repeated, then the
// constructor's copies of ir and jc.
TEST(PatternFromCoordinates, HeapRequestsComeInTheDocumentedOrderAndSizes) {
    const struct {
        const char* name;
        Indices rows, cols;
        // Bytes for a 3-by-2 pattern with 8-byte indices: jc takes 3 * 8 = 24. The repeated case
        // places four rows (32) and then needs an ir of three (24). Without pairs only jc and its
        // copy are requested, as empty vectors take no block.
        Sizes requests;
    } cases[] = {
        {"distinct pairs", {0, 2, 1}, {0, 0, 1}, {24, 24, 24, 24}},
        {"a repeated pair", {0, 2, 1, 2}, {0, 0, 1, 0}, {24, 32, 24, 24, 24}},
        {"no pairs", {}, {}, {24, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedVector<std::int64_t> rows = indices(c.rows);
        const FixedVector<std::int64_t> cols = indices(c.cols);
        TestHeap heap;
        {
            // The shape is fixed here, and the sizes in the table depend on it. The inner scope
            // destroys the pattern before the release check that follows.
            const SparsityPattern p = pattern_from_coordinates(3, 2, rows, cols);
            EXPECT_EQ(heap.requestSizes(), c.requests);
            // The working vectors must be gone by now, leaving the pattern's own ir and jc, or jc
            // alone when there are no entries.
            EXPECT_EQ(heap.outstanding(), p.nzmax() > 0 ? 2u : 1u);
        }
        EXPECT_TRUE(allReleased(heap));

        // The heap is the one already used above, so everything from the successful build has to
        // be released before the sweep starts. The second callable checks that a failed build
        // leaves the caller's vectors unchanged.
        const std::size_t requests = sweepHeapFailures(
            heap, [&] { static_cast<void>(pattern_from_coordinates(3, 2, rows, cols)); },
            [&] {
                EXPECT_EQ(contents(rows), c.rows);
                EXPECT_EQ(contents(cols), c.cols);
            });
        // Ties the sweep to the table: a request missing from the expected list, or one no longer
        // made, changes this count.
        EXPECT_EQ(requests, c.requests.size());
    }
}

}  // namespace
