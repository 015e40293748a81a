// SPDX-License-Identifier: Apache-2.0
// The rules a compressed-sparse-column pattern is validated by, written out
// plainly on standard vectors with exact 128-bit products: the fuzz targets
// hold the library to this model.
//
// Rules, first failing one decides:
//   jc must hold exactly n + 1 entries (no wrap: for n = 2^64 - 1 none does);
//   ir may hold at most m * n entries, with m * n the exact product;
//   jc[0] must be 0;
//   then for each column c in turn: jc[c + 1] >= jc[c]; jc[c + 1] within ir;
//   and for each row r of the column in turn: 0 <= r < m (no row passes when
//   m >= 2^63, as m is read as a signed count), and r above the row before it
//   in the same column.
// An accepted pattern holds copies of both vectors, nzmax = the length of ir,
// nnz = jc[n], and is full exactly when nnz > 0 and nnz = m * n.
#ifndef SIMULATION_BASE_TESTS_SPARSITY_PATTERN_MODEL_HPP
#define SIMULATION_BASE_TESTS_SPARSITY_PATTERN_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model_verdict.hpp"

namespace simulation_base::model {

namespace text {
constexpr const char* kJcLength =
    "simulation_base:types:SparsityPattern:ColumnIndexVectorInconsistentLength";
constexpr const char* kIrTooLong = "simulation_base:types:SparsityPattern:RowIndexVectorTooLong";
constexpr const char* kJcStart =
    "simulation_base:types:SparsityPattern:ColumnIndexNotStartingWithZero";
constexpr const char* kJcDecreasing =
    "simulation_base:types:SparsityPattern:ColumnIndexDecreasingOrder";
constexpr const char* kJcBeyondIr = "simulation_base:types:SparsityPattern:ColumnIndexTooLarge";
constexpr const char* kRowInvalid = "simulation_base:types:SparsityPattern:RowIndexInvalid";
constexpr const char* kRowOrder =
    "simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder";
constexpr const char* kDimensions = "simulation_base:types:SparsityPattern:InconsistentDimensions";
}  // namespace text

// Exact products of two 64-bit counts (__extension__: GCC and Clang have the
// type, ISO C++ does not).
__extension__ typedef unsigned __int128 Wide;  // NOLINT(modernize-use-using)

// A pattern's fields as the model keeps them.
struct Pattern {
    std::uint64_t m = 0;
    std::uint64_t n = 0;
    std::vector<std::int64_t> ir;
    std::vector<std::int64_t> jc;

    std::uint64_t nzmax() const { return ir.size(); }
    std::uint64_t nnz() const { return static_cast<std::uint64_t>(jc.back()); }
    bool full() const { return nnz() > 0 && Wide{nnz()} == Wide{m} * n; }

    // Field by field, spare entries of ir included.
    friend bool operator==(const Pattern& a, const Pattern& b) {
        return a.m == b.m && a.n == b.n && a.ir == b.ir && a.jc == b.jc;
    }
};

// The verdict on (m, n, ir, jc) and, when accepted, the pattern built.
struct Validation {
    Verdict verdict = Verdict::accepted;
    const char* identifier = nullptr;  // the rule that failed
    Pattern pattern;
};

inline bool rowInRange(std::int64_t r, std::uint64_t m) {
    const std::uint64_t signedLimit = std::uint64_t{1} << 63;
    return m < signedLimit && r >= 0 && static_cast<std::uint64_t>(r) < m;
}

inline Validation validate(std::uint64_t m, std::uint64_t n, const std::vector<std::int64_t>& ir,
                           const std::vector<std::int64_t>& jc) {
    Validation result;
    auto reject = [&result](const char* identifier) {
        result.verdict = Verdict::rejected;
        result.identifier = identifier;
        return result;
    };
    if (Wide{jc.size()} != Wide{n} + 1) return reject(text::kJcLength);
    if (Wide{ir.size()} > Wide{m} * n) return reject(text::kIrTooLong);
    if (jc[0] != 0) return reject(text::kJcStart);
    const auto irLength = static_cast<std::int64_t>(ir.size());
    for (std::size_t c = 0; c < n; ++c) {
        const std::int64_t first = jc[c];
        const std::int64_t end = jc[c + 1];
        if (end < first) return reject(text::kJcDecreasing);
        if (end > irLength) return reject(text::kJcBeyondIr);
        for (std::int64_t k = first; k < end; ++k) {
            const std::int64_t r = ir[static_cast<std::size_t>(k)];
            if (!rowInRange(r, m)) return reject(text::kRowInvalid);
            if (k != first && r <= ir[static_cast<std::size_t>(k - 1)]) {
                return reject(text::kRowOrder);
            }
        }
    }
    result.pattern = Pattern{m, n, ir, jc};
    return result;
}

}  // namespace simulation_base::model

#endif  // SIMULATION_BASE_TESTS_SPARSITY_PATTERN_MODEL_HPP
