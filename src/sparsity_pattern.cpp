// SPDX-License-Identifier: Apache-2.0
// SparsityPattern: validation, copy, comparison; and the pattern builders.
#include "simulation_base/sparsity_pattern.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "throw_message.hpp"

namespace simulation_base {

using detail::reject;

namespace {

using Index = std::int64_t;
using IndexVector = FixedVector<Index>;

// m * n, or false when the exact product exceeds 64 bits.
bool productFits(std::uint64_t m, std::uint64_t n, std::uint64_t& product) {
    return !__builtin_mul_overflow(m, n, &product);
}

// The flat scans of the validating constructor's fast path. Each is a loop
// without early exits or branches on the data, so the compiler vectorises it.
// The baseline x86-64 target has no 64-bit vector comparison and AVX2 has
// one, so on x86-64 each scan also exists as an AVX2 version (below), and
// function multiversioning resolves each pair once, at load time, from the
// CPU's features. (The dense kernels resolve their own ifuncs instead, since
// their tests and fuzz target must also call every path directly.)
#define SIMULATION_BASE_INLINE inline __attribute__((always_inline))

// Whether jc[c + 1] < jc[c] for any c = 0 .. n - 1.
SIMULATION_BASE_INLINE std::uint64_t anyDecreasingBody(const Index* jc, std::uint64_t n) {
    std::uint64_t decreasing = 0;
    for (std::uint64_t c = 0; c < n; ++c) {
        decreasing |= static_cast<std::uint64_t>(jc[c + 1] < jc[c]);
    }
    return decreasing;
}

// What one pass over ir[0 .. nnz - 1] finds: `outOfRange` not 0 when a row
// lies outside 0 .. m - 1, and the number of descents, positions k >= 1 with
// ir[k] <= ir[k - 1]. One unsigned comparison is both range tests: a
// negative row wraps to 2^63 or more, which is not below m.
// REQUIRES: nnz >= 1 and m < 2^63.
struct RowScan {
    std::uint64_t outOfRange;
    std::uint64_t descents;
};
SIMULATION_BASE_INLINE RowScan scanRowsBody(const Index* ir, std::uint64_t nnz, std::uint64_t m) {
    std::uint64_t outOfRange = static_cast<std::uint64_t>(ir[0]) >= m;
    std::uint64_t descents = 0;
    for (std::uint64_t k = 1; k < nnz; ++k) {
        outOfRange |= static_cast<std::uint64_t>(static_cast<std::uint64_t>(ir[k]) >= m);
        descents += static_cast<std::uint64_t>(ir[k] <= ir[k - 1]);
    }
    return RowScan{outOfRange, descents};
}

// The descents at column starts. A position p = jc[c] in 1 .. nnz - 1 that
// differs from jc[c - 1] is the first position of a non-empty column,
// counted once however many empty columns share it; other columns look at
// position 1 and count nothing. REQUIRES: nnz >= 2, jc non-decreasing.
SIMULATION_BASE_INLINE std::uint64_t descentsAtStartsBody(const Index* ir, const Index* jc,
                                                          std::uint64_t n, std::uint64_t nnz) {
    std::uint64_t count = 0;
    for (std::uint64_t c = 1; c < n; ++c) {
        const auto p = static_cast<std::uint64_t>(jc[c]);
        const std::uint64_t starts =
            static_cast<std::uint64_t>(p != static_cast<std::uint64_t>(jc[c - 1])) &
            static_cast<std::uint64_t>(p < nnz);
        const std::uint64_t q = 1 + (p - 1) * starts;  // p, or 1 when not a start
        count += starts & static_cast<std::uint64_t>(ir[q] <= ir[q - 1]);
    }
    return count;
}

#undef SIMULATION_BASE_INLINE

#if defined(__x86_64__)
// clang counts a version that only the dispatch reaches as unused.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-function"
#endif
#define SIMULATION_BASE_BASELINE __attribute__((target("default")))
#define SIMULATION_BASE_AVX2 __attribute__((target("avx2")))

SIMULATION_BASE_BASELINE std::uint64_t anyDecreasing(const Index* jc, std::uint64_t n) {
    return anyDecreasingBody(jc, n);
}
SIMULATION_BASE_AVX2 std::uint64_t anyDecreasing(const Index* jc, std::uint64_t n) {
    return anyDecreasingBody(jc, n);
}
SIMULATION_BASE_BASELINE RowScan scanRows(const Index* ir, std::uint64_t nnz, std::uint64_t m) {
    return scanRowsBody(ir, nnz, m);
}
SIMULATION_BASE_AVX2 RowScan scanRows(const Index* ir, std::uint64_t nnz, std::uint64_t m) {
    return scanRowsBody(ir, nnz, m);
}
SIMULATION_BASE_BASELINE std::uint64_t descentsAtStarts(const Index* ir, const Index* jc,
                                                        std::uint64_t n, std::uint64_t nnz) {
    return descentsAtStartsBody(ir, jc, n, nnz);
}
SIMULATION_BASE_AVX2 std::uint64_t descentsAtStarts(const Index* ir, const Index* jc,
                                                    std::uint64_t n, std::uint64_t nnz) {
    return descentsAtStartsBody(ir, jc, n, nnz);
}

#undef SIMULATION_BASE_BASELINE
#undef SIMULATION_BASE_AVX2
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#else
std::uint64_t anyDecreasing(const Index* jc, std::uint64_t n) { return anyDecreasingBody(jc, n); }
RowScan scanRows(const Index* ir, std::uint64_t nnz, std::uint64_t m) {
    return scanRowsBody(ir, nnz, m);
}
std::uint64_t descentsAtStarts(const Index* ir, const Index* jc, std::uint64_t n,
                               std::uint64_t nnz) {
    return descentsAtStartsBody(ir, jc, n, nnz);
}
#endif

// Whether jc and the first jc[n] entries of ir meet every rule that the
// ordered column pass below tests, given jc[0] = 0 and n + 1 entries of jc.
// Valid input is the common case, so this checks it all at once in flat
// scans; only when it answers false does the ordered pass run, to name the
// first fault.
//
// Rows strictly increase within every column exactly when every descent of
// ir sits at the first position of a column: so the descents are counted
// over all of ir, then those at column starts, and the two counts must
// agree. Without any descent (as in the identity) the starts need no look.
bool allRulesHold(const Index* ir, const Index* jc, std::uint64_t m, std::uint64_t n,
                  std::uint64_t nzmax) {
    if (anyDecreasing(jc, n) != 0) return false;
    // Non-decreasing from jc[0] = 0: every entry lies in 0 .. jc[n].
    const auto nnz = static_cast<std::uint64_t>(jc[n]);
    if (nnz > nzmax) return false;
    if (nnz == 0) return true;
    // For m >= 2^63 no row passes the signed range test.
    if (m > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const RowScan rows = scanRows(ir, nnz, m);
    if (rows.outOfRange != 0) return false;
    return rows.descents == 0 || rows.descents == descentsAtStarts(ir, jc, n, nnz);
}

}  // namespace

SparsityPattern::SparsityPattern(std::uint64_t m, std::uint64_t n, const IndexVector& ir,
                                 const IndexVector& jc)
    : m_(m), n_(n), nzmax_(ir.size()), ir_(ir), jc_(jc), full_(false) {
    // Every test reads the copies. A throw releases jc_, then ir_.
    std::uint64_t mn = 0;
    const bool mnFits = productFits(m, n, mn);

    // n + 1 entries exactly; for n = 2^64 - 1 no length matches.
    if (n == UINT64_MAX || jc_.size() != n + 1) {
        reject(message_id::kSparsityPatternColumnIndexVectorInconsistentLength);
    }
    if (mnFits && nzmax_ > mn) reject(message_id::kSparsityPatternRowIndexVectorTooLong);
    if (jc_[0] != 0) reject(message_id::kSparsityPatternColumnIndexNotStartingWithZero);
    if (allRulesHold(ir_.data(), jc_.data(), m, n, nzmax_)) {
        const auto nnz = static_cast<std::uint64_t>(jc_[n]);
        full_ = nnz != 0 && mnFits && nnz == mn;
        return;
    }

    // Some rule fails: the ordered pass finds the first fault and names it.
    // Signed comparison: for m >= 2^63 the bound is negative and no row passes.
    const Index rowEnd = static_cast<Index>(m);
    for (std::uint64_t c = 0; c < n; ++c) {
        const Index begin = jc_[c];
        const Index end = jc_[c + 1];
        if (end < begin) reject(message_id::kSparsityPatternColumnIndexDecreasingOrder);
        // begin >= jc[0] = 0 here, so end is non-negative.
        if (static_cast<std::uint64_t>(end) > nzmax_) {
            reject(message_id::kSparsityPatternColumnIndexTooLarge);
        }
        for (Index j = begin; j < end; ++j) {
            const Index r = ir_[static_cast<std::size_t>(j)];
            if (r < 0 || r >= rowEnd) reject(message_id::kSparsityPatternRowIndexInvalid);
            if (j > begin && r <= ir_[static_cast<std::size_t>(j - 1)]) {
                reject(message_id::kSparsityPatternRowIndexNotIncreasingOrder);
            }
        }
    }

    const auto nnz = static_cast<std::uint64_t>(jc_[n]);
    full_ = nnz != 0 && mnFits && nnz == mn;
}

SparsityPattern::SparsityPattern(const SparsityPattern& other) = default;

SparsityPattern& SparsityPattern::operator=(const SparsityPattern& other) {
    if (this != &other) {
        // Both copies first: a failure leaves every field as it was.
        IndexVector ir(other.ir_);
        IndexVector jc(other.jc_);
        m_ = other.m_;
        n_ = other.n_;
        nzmax_ = other.nzmax_;
        ir_.swap(ir);
        jc_.swap(jc);
        full_ = other.full_;
    }  // the old vectors are released here, jc first
    return *this;
}

SparsityPattern::~SparsityPattern() = default;

bool SparsityPattern::isFull() const noexcept { return full_; }
std::uint64_t SparsityPattern::m() const noexcept { return m_; }
std::uint64_t SparsityPattern::n() const noexcept { return n_; }
std::uint64_t SparsityPattern::nzmax() const noexcept { return nzmax_; }
std::uint64_t SparsityPattern::nnz() const noexcept { return static_cast<std::uint64_t>(jc_[n_]); }
const IndexVector& SparsityPattern::ir() const noexcept { return ir_; }
const IndexVector& SparsityPattern::jc() const noexcept { return jc_; }

bool operator==(const SparsityPattern& a, const SparsityPattern& b) {
    return a.isFull() == b.isFull() && a.m() == b.m() && a.n() == b.n() && a.nzmax() == b.nzmax() &&
           a.nnz() == b.nnz() && a.ir() == b.ir() && a.jc() == b.jc();
}

bool operator!=(const SparsityPattern& a, const SparsityPattern& b) { return !(a == b); }

// --- builders -------------------------------------------------------------

namespace {

using Marker = FixedVector<std::int16_t>;

// An element count that does not fit in 64 bits cannot be handed to
// FixedVector without wrapping; it is reported as the length error that an
// oversized FixedVector throws, before any heap call.
[[noreturn]] void rejectCount() { detail::throwVectorTooLong(); }

// n + 1, the length of jc.
std::uint64_t columnStartCount(std::uint64_t n) {
    if (n == UINT64_MAX) rejectCount();
    return n + 1;
}

// m * n, the length of ir of the full pattern.
std::uint64_t fullCount(std::uint64_t m, std::uint64_t n) {
    std::uint64_t mn = 0;
    if (!productFits(m, n, mn)) rejectCount();
    return mn;
}

// A union operand as raw arrays: column j owns ir[jc[j]] .. ir[jc[j + 1] - 1].
struct Columns {
    const Index* ir;
    const Index* jc;
};

// Column j of the union of a and b is formed twice, each time at a cost in
// proportion to the column's entries: combine_column counts it, merge_column
// writes it.

// Counts the rows of column j of a or b. A column of at most one row, as
// every column of the identity is, is looked up in the other column's list,
// which costs no random access to the marker array. Otherwise it marks the
// rows of a, counting each (they are distinct within the column), then those
// of b, counting the ones not yet marked, and clears exactly the marks it
// set, so the marker array is all 0 again.
std::uint64_t combine_column(const Columns& a, const Columns& b, std::uint64_t j,
                             std::int16_t* marker) {
    const Index* const aBegin = a.ir + a.jc[j];
    const Index* const aEnd = a.ir + a.jc[j + 1];
    const Index* const bBegin = b.ir + b.jc[j];
    const Index* const bEnd = b.ir + b.jc[j + 1];
    const auto aLength = static_cast<std::uint64_t>(aEnd - aBegin);
    const auto bLength = static_cast<std::uint64_t>(bEnd - bBegin);
    if (aLength <= 1 || bLength <= 1) {
        const bool bShort = bLength <= 1;
        const Index* const probe = bShort ? bBegin : aBegin;
        const Index* const listBegin = bShort ? aBegin : bBegin;
        const Index* const listEnd = bShort ? aEnd : bEnd;
        const std::uint64_t listLength = bShort ? aLength : bLength;
        if ((bShort ? bLength : aLength) == 0) return listLength;
        std::uint64_t found = 0;
        for (const Index* r = listBegin; r != listEnd; ++r) {
            found |= static_cast<std::uint64_t>(*r == *probe);
        }
        return listLength + (found ^ 1);
    }
    auto count = aLength;
    for (const Index* r = aBegin; r != aEnd; ++r) marker[*r] = 1;
    for (const Index* r = bBegin; r != bEnd; ++r) {
        count += static_cast<std::uint64_t>(marker[*r] == 0);
        marker[*r] = 1;
    }
    for (const Index* r = aBegin; r != aEnd; ++r) marker[*r] = 0;
    for (const Index* r = bBegin; r != bEnd; ++r) marker[*r] = 0;
    return count;
}

// Writes the `length` strictly increasing rows at `rows` to `out` with `row`
// put in its place, once if it is there already. A column of one row, as
// every column of the identity is, meets the other operand's column this
// way. Each row goes to its index, plus one when it lies above a new `row`,
// so nothing branches on the rows' values.
void insert_row(const Index* rows, std::uint64_t length, Index row, Index* out) {
    std::uint64_t below = 0;
    std::uint64_t found = 0;
    for (std::uint64_t k = 0; k < length; ++k) {
        below += static_cast<std::uint64_t>(rows[k] < row);
        found |= static_cast<std::uint64_t>(rows[k] == row);
    }
    const std::uint64_t isNew = found ^ 1;
    for (std::uint64_t k = 0; k < length; ++k) {
        out[k + (isNew & static_cast<std::uint64_t>(rows[k] > row))] = rows[k];
    }
    out[below] = row;
}

// Writes the rows of column j of the union to `out` in increasing order by
// merging the two row lists, each strictly increasing in a valid pattern; a
// row found in both is written once.
//
// Each step writes the smaller head and steps past it in each list that
// holds it. The comparison goes either way as often, so it is done in
// arithmetic rather than branches: rows lie in 0 .. 2^63 - 1, so no
// difference overflows, and a difference's sign bit, spread by the
// arithmetic shift, is -1 exactly when it is negative.
void merge_column(const Columns& a, const Columns& b, std::uint64_t j, Index* out) {
    const Index* ra = a.ir + a.jc[j];
    const Index* const aEnd = a.ir + a.jc[j + 1];
    const Index* rb = b.ir + b.jc[j];
    const Index* const bEnd = b.ir + b.jc[j + 1];
    const auto aLength = static_cast<std::uint64_t>(aEnd - ra);
    const auto bLength = static_cast<std::uint64_t>(bEnd - rb);
    if (bLength == 1) {
        insert_row(ra, aLength, *rb, out);
        return;
    }
    if (aLength == 1) {
        insert_row(rb, bLength, *ra, out);
        return;
    }
    while (ra != aEnd && rb != bEnd) {
        const Index x = *ra;
        const Index y = *rb;
        const Index yBelow = (y - x) >> 63;  // -1 when y < x, else 0
        const Index xBelow = (x - y) >> 63;  // -1 when x < y, else 0
        *out++ = x + ((y - x) & yBelow);     // min(x, y)
        ra += 1 + yBelow;
        rb += 1 + xBelow;
    }
    while (ra != aEnd) *out++ = *ra++;  // what remains of one list, usually short
    while (rb != bEnd) *out++ = *rb++;
}

}  // namespace

// ir = [], jc = [0 .. 0] (n + 1 entries).
SparsityPattern zero_pattern(std::uint64_t m, std::uint64_t n) {
    const std::uint64_t starts = columnStartCount(n);
    const IndexVector ir(0, 0);
    const IndexVector jc(starts, 0);
    return SparsityPattern(m, n, ir, jc);
}

// The temporaries of full_pattern and eye_pattern are written in full, every
// entry once, before the validating constructor reads them, so they are not
// cleared first: a pass over each that nothing could observe. The heap
// requests, their order and sizes, and the storage errors are those of
// temporaries built all 0.
constexpr detail::LeaveUninitialized kWrittenBelow{};

// Column j lists rows 0 .. m - 1: ir[j * m + i] = i, jc[j] = j * m.
SparsityPattern full_pattern(std::uint64_t m, std::uint64_t n) {
    const std::uint64_t starts = columnStartCount(n);
    const std::uint64_t entries = fullCount(m, n);
    IndexVector ir(entries, kWrittenBelow);
    IndexVector jc(starts, kWrittenBelow);
    Index* const rows = ir.data();
    Index* const columnStarts = jc.data();
    columnStarts[0] = 0;
    std::uint64_t k = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
        for (std::uint64_t i = 0; i < m; ++i) rows[k + i] = static_cast<Index>(i);
        k += m;
        columnStarts[j + 1] = static_cast<Index>(k);
    }
    return SparsityPattern(m, n, ir, jc);
}

// ir[i] = i, jc[i] = i for i = 0 .. n.
SparsityPattern eye_pattern(std::uint64_t n) {
    IndexVector ir(n, kWrittenBelow);
    IndexVector jc(n + 1, kWrittenBelow);  // n <= the longest vector, so n + 1 does not wrap
    Index* const rows = ir.data();
    Index* const columnStarts = jc.data();
    for (std::uint64_t i = 0; i < n; ++i) {
        rows[i] = static_cast<Index>(i);
        columnStarts[i] = static_cast<Index>(i);
    }
    columnStarts[n] = static_cast<Index>(n);
    return SparsityPattern(n, n, ir, jc);
}

// Column j of the result: rows of column j of a or of b, j = 0 .. a.n() - 1.
SparsityPattern combine_patterns(const SparsityPattern& a, const SparsityPattern& b) {
    // The union reads columns 0 .. a.n() - 1 of b and marks b's rows in an
    // array of a.m() entries; other shapes are refused before anything is
    // built, and before a full operand could answer for the wrong shape.
    if (b.m() != a.m() || b.n() < a.n()) {
        reject(message_id::kSparsityPatternInconsistentDimensions);
    }
    if (a.isFull() || b.isFull()) return full_pattern(a.m(), a.n());

    const std::uint64_t m = a.m();
    const std::uint64_t n = a.n();
    const Columns ac{a.ir().data(), a.jc().data()};
    const Columns bc{b.ir().data(), b.jc().data()};

    // Heap requests in this order: marker, jc, ir.
    Marker marker(m, 0);
    IndexVector jc(n + 1, 0);  // a.jc() holds n + 1 entries, so n + 1 does not wrap
    std::int16_t* const marks = marker.data();
    Index* const columnStarts = jc.data();
    std::uint64_t total = 0;  // first pass: count only, keeping each column's end
    for (std::uint64_t j = 0; j < n; ++j) {
        total += combine_column(ac, bc, j, marks);
        columnStarts[j + 1] = static_cast<Index>(total);
    }

    // Second pass: fill the exactly sized ir. Every column knows its place,
    // so the last is written first; the constructor's copy, which starts at
    // the first, then finds those rows still in cache.
    IndexVector ir(total, 0);
    Index* const rows = ir.data();
    for (std::uint64_t j = n; j-- > 0;) merge_column(ac, bc, j, rows + columnStarts[j]);
    return SparsityPattern(m, n, ir, jc);
}

// combine_patterns(a, eye_pattern(a.m())); the identity pattern is released
// on every path.
SparsityPattern combine_pattern_eye(const SparsityPattern& a) {
    if (a.isFull()) return full_pattern(a.m(), a.n());
    const SparsityPattern identity = eye_pattern(a.m());
    return combine_patterns(a, identity);
}

}  // namespace simulation_base
