// SPDX-License-Identifier: Apache-2.0
// What the five pattern builders return, written from their rules on the
// model's Pattern with a std::set per column: the fuzz target holds
// zero_pattern, full_pattern, eye_pattern, combine_patterns and
// combine_pattern_eye to this model.
//
// Rules:
//   zero(m, n): no entries, jc of n + 1 zeros.
//   full(m, n): column j lists rows 0 .. m - 1, jc[j] = j * m.
//   eye(n): n-by-n, column j holds row j.
//   combine(a, b): b.m != a.m or b.n < a.n is rejected with
//     InconsistentDimensions before anything else; a full operand gives
//     full(a.m, a.n); otherwise column j (j < a.n) holds the rows of column j
//     of a or of b, increasing, with the dimensions of a.
//   combineEye(a): full(a.m, a.n) for a full a; else combine(a, eye(a.m)).
// Every result has no spare entries (nzmax = nnz).
//
// Storage, in the order the builders obtain it; the first request that
// fails decides, and a count that does not fit in 64 bits is a length error:
//   zero: n + 1.   full: m * n, then n + 1.   eye: n, then n + 1.
//   combine: a.m 16-bit markers, then a.n + 1, then the union's entry count.
//   combineEye: eye(a.m)'s, then combine's.
// What a request of `count` elements of `size` bytes does is the caller's
// Storage function, so the model does not depend on any particular heap.
#ifndef SIMULATION_BASE_TESTS_PATTERN_UNION_MODEL_HPP
#define SIMULATION_BASE_TESTS_PATTERN_UNION_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "model_verdict.hpp"
#include "sparsity_pattern_model.hpp"

namespace simulation_base::model {

using Storage = Verdict (*)(std::uint64_t count, std::size_t size);

struct Built {
    Verdict verdict = Verdict::accepted;
    const char* identifier = nullptr;  // for Verdict::rejected
    Pattern pattern;
};

// One storage request; a count above 2^64 - 1 is refused as too long.
inline Verdict request(Storage storage, Wide count, std::size_t size) {
    if (count > std::numeric_limits<std::uint64_t>::max()) return Verdict::lengthError;
    return storage(static_cast<std::uint64_t>(count), size);
}

inline Built failedWith(Verdict verdict, const char* identifier = nullptr) {
    Built built;
    built.verdict = verdict;
    built.identifier = identifier;
    return built;
}

// The pattern of the given columns, each a set of rows.
inline Built fromColumns(std::uint64_t m, const std::vector<std::set<std::int64_t>>& columns) {
    Built built;
    built.pattern.m = m;
    built.pattern.n = columns.size();
    built.pattern.jc.push_back(0);
    for (const std::set<std::int64_t>& rows : columns) {
        built.pattern.ir.insert(built.pattern.ir.end(), rows.begin(), rows.end());
        built.pattern.jc.push_back(static_cast<std::int64_t>(built.pattern.ir.size()));
    }
    return built;
}

inline Built zero(Storage storage, std::uint64_t m, std::uint64_t n) {
    if (Verdict v = request(storage, Wide{n} + 1, 8); v != Verdict::accepted) return failedWith(v);
    return fromColumns(m, std::vector<std::set<std::int64_t>>(n));
}

inline Built full(Storage storage, std::uint64_t m, std::uint64_t n) {
    if (Verdict v = request(storage, Wide{m} * n, 8); v != Verdict::accepted) return failedWith(v);
    if (Verdict v = request(storage, Wide{n} + 1, 8); v != Verdict::accepted) return failedWith(v);
    std::set<std::int64_t> allRows;  // m may be huge when n = 0
    for (std::uint64_t r = 0; n != 0 && r < m; ++r) allRows.insert(static_cast<std::int64_t>(r));
    return fromColumns(m, std::vector<std::set<std::int64_t>>(n, allRows));
}

inline Built eye(Storage storage, std::uint64_t n) {
    if (Verdict v = request(storage, Wide{n}, 8); v != Verdict::accepted) return failedWith(v);
    if (Verdict v = request(storage, Wide{n} + 1, 8); v != Verdict::accepted) return failedWith(v);
    std::vector<std::set<std::int64_t>> columns(n);
    for (std::uint64_t j = 0; j < n; ++j) columns[j].insert(static_cast<std::int64_t>(j));
    return fromColumns(n, columns);
}

// The rows of column j of p.
inline std::set<std::int64_t> column(const Pattern& p, std::uint64_t j) {
    const auto first = static_cast<std::size_t>(p.jc[j]);
    const auto end = static_cast<std::size_t>(p.jc[j + 1]);
    return {p.ir.begin() + static_cast<std::ptrdiff_t>(first),
            p.ir.begin() + static_cast<std::ptrdiff_t>(end)};
}

inline Built combine(Storage storage, const Pattern& a, const Pattern& b) {
    if (b.m != a.m || b.n < a.n) return failedWith(Verdict::rejected, text::kDimensions);
    if (a.full() || b.full()) return full(storage, a.m, a.n);
    if (Verdict v = request(storage, Wide{a.m}, 2); v != Verdict::accepted) return failedWith(v);
    if (Verdict v = request(storage, Wide{a.n} + 1, 8); v != Verdict::accepted) {
        return failedWith(v);
    }
    std::vector<std::set<std::int64_t>> columns(a.n);
    std::uint64_t total = 0;
    for (std::uint64_t j = 0; j < a.n; ++j) {
        columns[j] = column(a, j);
        const std::set<std::int64_t> rowsOfB = column(b, j);
        columns[j].insert(rowsOfB.begin(), rowsOfB.end());
        total += columns[j].size();
    }
    if (Verdict v = request(storage, Wide{total}, 8); v != Verdict::accepted) return failedWith(v);
    return fromColumns(a.m, columns);
}

inline Built combineEye(Storage storage, const Pattern& a) {
    if (a.full()) return full(storage, a.m, a.n);
    const Built identity = eye(storage, a.m);
    if (identity.verdict != Verdict::accepted) return identity;
    return combine(storage, a, identity.pattern);
}

}  // namespace simulation_base::model

#endif  // SIMULATION_BASE_TESTS_PATTERN_UNION_MODEL_HPP
