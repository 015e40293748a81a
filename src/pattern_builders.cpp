// SPDX-License-Identifier: Apache-2.0
// The pattern builders: the empty, full and identity patterns and the union
// of two patterns or of a pattern and the main diagonal. Every pattern they
// return is built through SparsityPattern's validating constructor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/dispatch.hpp"
#include "messages.hpp"
#include "pattern_indices.hpp"
#include "simulation_base/sparsity_pattern.hpp"

namespace simulation_base {

using detail::reject;

namespace {

using detail::pattern::Index;
using detail::pattern::IndexVector;

using Marker = FixedVector<std::int16_t>;

constexpr std::uint64_t kIndexMax = static_cast<std::uint64_t>(INT64_MAX);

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
    if (!detail::pattern::productFits(m, n, mn)) rejectCount();
    return mn;
}

// A union operand as raw arrays: column j owns ir[jc[j]] .. ir[jc[j + 1] - 1].
struct Columns {
    const Index* ir;
    const Index* jc;
};

// Column j of the union of a and b is formed twice, each time at a cost in
// proportion to the column's entries: combineColumn counts it, mergeColumn
// writes it.

// Counts the rows of column j of a or b. A column of at most one row, as
// every column of the identity is, is looked up in the other column's list,
// which costs no random access to the marker array. Otherwise it marks the
// rows of a, counting each (they are distinct within the column), then those
// of b, counting the ones not yet marked, and clears exactly the marks it
// set, so the marker array is all 0 again.
std::uint64_t combineColumn(const Columns& a, const Columns& b, std::uint64_t j,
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
void insertRow(const Index* rows, std::uint64_t length, Index row, Index* out) {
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
void mergeColumn(const Columns& a, const Columns& b, std::uint64_t j, Index* out) {
    const Index* ra = a.ir + a.jc[j];
    const Index* const aEnd = a.ir + a.jc[j + 1];
    const Index* rb = b.ir + b.jc[j];
    const Index* const bEnd = b.ir + b.jc[j + 1];
    const auto aLength = static_cast<std::uint64_t>(aEnd - ra);
    const auto bLength = static_cast<std::uint64_t>(bEnd - rb);
    if (bLength == 1) {
        insertRow(ra, aLength, *rb, out);
        return;
    }
    if (aLength == 1) {
        insertRow(rb, bLength, *ra, out);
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

// The temporaries of full_pattern and eye_pattern, and the rows that
// pattern_from_coordinates places by column, are written in full, every
// entry once, before anything reads them, so they are built for_overwrite
// instead of cleared first: a pass over each that nothing could observe.
// The heap requests, their order and sizes, and the storage errors are
// those of temporaries built all 0. The two fills run on the CPU's widest
// path (kernels/indices.hpp).

// Column j lists rows 0 .. m - 1: ir[j * m + i] = i, jc[j] = j * m.
SparsityPattern full_pattern(std::uint64_t m, std::uint64_t n) {
    const std::uint64_t starts = columnStartCount(n);
    const std::uint64_t entries = fullCount(m, n);
    IndexVector ir = IndexVector::for_overwrite(entries);
    IndexVector jc = IndexVector::for_overwrite(starts);
    const kernels::Path& fills = kernels::dispatch();
    // entries fits the longest vector, so m >= 1 wherever there are entries.
    if (entries != 0) fills.repeatRows(ir.data(), entries, m);
    // jc[n] = m * n = entries when m >= 1; all 0 when m = 0.
    fills.countUp(jc.data(), starts, m);
    return SparsityPattern(m, n, ir, jc);
}

// ir[i] = i, jc[i] = i for i = 0 .. n.
SparsityPattern eye_pattern(std::uint64_t n) {
    IndexVector ir = IndexVector::for_overwrite(n);
    // n <= the longest vector, so n + 1 does not wrap.
    IndexVector jc = IndexVector::for_overwrite(n + 1);
    const kernels::Path& fills = kernels::dispatch();
    fills.countUp(ir.data(), n, 1);
    fills.countUp(jc.data(), n + 1, 1);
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
        total += combineColumn(ac, bc, j, marks);
        columnStarts[j + 1] = static_cast<Index>(total);
    }

    // Second pass: fill the exactly sized ir. Every column knows its place,
    // so the last is written first; the constructor's copy, which starts at
    // the first, then finds those rows still in cache.
    IndexVector ir(total, 0);
    Index* const rows = ir.data();
    for (std::uint64_t j = n; j-- > 0;) mergeColumn(ac, bc, j, rows + columnStarts[j]);
    return SparsityPattern(m, n, ir, jc);
}

// combine_patterns(a, eye_pattern(a.m())); the identity pattern is released
// on every path.
SparsityPattern combine_pattern_eye(const SparsityPattern& a) {
    if (a.isFull()) return full_pattern(a.m(), a.n());
    const SparsityPattern identity = eye_pattern(a.m());
    return combine_patterns(a, identity);
}

namespace {

// Whether some pair has a row outside 0 .. m - 1 or a column outside
// 0 .. n - 1, by the validating constructor's row check (kernels/indices.hpp)
// on the rows, then on the columns, copying nothing: flat passes without an
// early exit, on the CPU's widest path. A bound of 2^63 or more, which no
// index passes, is left to the ordered loop.
bool anyPairOutOfRange(std::uint64_t m, std::uint64_t n, const Index* r, const Index* c,
                       std::size_t count) {
    if (count == 0) return false;
    if (m > kIndexMax || n > kIndexMax) return true;
    const kernels::Path& checks = kernels::dispatch();
    return checks.copyRows(r, nullptr, count, m).outOfRange != 0 ||
           checks.copyRows(c, nullptr, count, n).outOfRange != 0;
}

// The first pair with a row outside 0 .. m - 1 or a column outside
// 0 .. n - 1, row before column, is refused. Signed comparisons, as in the
// constructor: a bound of 2^63 or more is negative and nothing passes it.
// Valid pairs are the common case: the flat scan checks them all, and only
// when it finds a fault does the ordered loop run to name the first.
void requireCoordinatesInRange(std::uint64_t m, std::uint64_t n, const IndexVector& rows,
                               const IndexVector& cols) {
    if (rows.size() != cols.size()) {
        reject(message_id::kSparsityPatternCoordinateVectorsInconsistentLength);
    }
    const Index* const r = rows.data();
    const Index* const c = cols.data();
    if (!anyPairOutOfRange(m, n, r, c, rows.size())) return;
    const auto rowEnd = static_cast<Index>(m);
    const auto columnEnd = static_cast<Index>(n);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (r[k] < 0 || r[k] >= rowEnd) reject(message_id::kSparsityPatternRowIndexInvalid);
        if (c[k] < 0 || c[k] >= columnEnd) reject(message_id::kSparsityPatternColumnIndexInvalid);
    }
}

// A column's rows as a set of bits, one per row of the pattern, for columns
// with many rows (a dense block, pairs given twice): marking each row and
// reading the marks back in order sorts the column and drops its repeats in
// time proportional to its rows plus m / 64, where a sort costs k log k. The
// bits live on the stack, so this costs no heap request; they are cleared
// once, when the first such column is met, and every column clears the
// words it set.
class RowBits {
public:
    // The most rows a pattern may have for its columns to be marked.
    static constexpr std::uint64_t kRows = std::uint64_t{64} * 1024;

    // The bits are left unset until a column needs them (sortDistinct).
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    explicit RowBits(std::uint64_t m) : words_(m <= kRows ? (m + 63) / 64 : 0) {}

    // Whether a column of `count` rows is worth marking rather than sorting:
    // more rows than the words of the bits (a short column is sorted in any
    // case).
    bool suits(std::size_t count) const { return count > 32 && words_ != 0 && words_ <= count; }

    // Writes the distinct rows of rows[0 .. count - 1] to out in
    // increasing order and returns how many; out may be rows itself or lie
    // before it, since every row is marked before any is written.
    std::size_t sortDistinct(const Index* rows, std::size_t count, Index* out) {
        if (!cleared_) {
            std::fill(bits_, bits_ + words_, std::uint64_t{0});
            cleared_ = true;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const auto row = static_cast<std::uint64_t>(rows[k]);
            bits_[row / 64] |= std::uint64_t{1} << (row % 64);
        }
        std::size_t written = 0;
        for (std::size_t w = 0; w < words_; ++w) {
            std::uint64_t word = bits_[w];
            bits_[w] = 0;
            const auto base = static_cast<Index>(w * 64);
            while (word != 0) {
                out[written++] = base + __builtin_ctzll(word);
                word &= word - 1;
            }
        }
        return written;
    }

private:
    std::size_t words_;
    bool cleared_ = false;
    std::uint64_t bits_[kRows / 64];
};

// Sorts the N rows at `rows` increasingly without a branch on them: an
// insertion sort unrolled for N. A column of a Jacobian holds a handful of
// rows, in no order a branch could predict, where each wrong guess would
// cost more than the comparisons. Row k goes into the sorted r[0 .. k - 1]
// in one sweep down: each place takes max(the row below it, min(its own
// row, the new row)), which shifts the rows above the new one up by one,
// puts the new one in the gap and leaves the others; every step is a
// minimum and a maximum. With N known, the loops unroll and the rows stay
// in registers.
template <std::size_t N>
void sortFixed(Index* rows) {
    Index r[N];
#pragma GCC unroll 16
    for (std::size_t k = 0; k < N; ++k) r[k] = rows[k];
#pragma GCC unroll 16
    for (std::size_t k = 1; k < N; ++k) {
        const Index row = r[k];
#pragma GCC unroll 16
        for (std::size_t at = k; at > 0; --at) r[at] = std::max(r[at - 1], std::min(r[at], row));
        r[0] = std::min(r[0], row);
    }
#pragma GCC unroll 16
    for (std::size_t k = 0; k < N; ++k) rows[k] = r[k];
}

// Sorts rows[0 .. count - 1] increasingly: columns of up to 16 rows by the
// unrolled sort for their length (one jump chooses it), longer ones by
// std::sort. Rows already in order (pairs given column by column, rows
// ascending) are left as they are.
void sortColumn(Index* rows, std::size_t count) {
    std::uint64_t descents = 0;
    for (std::size_t k = 1; k < count; ++k) {
        descents |= static_cast<std::uint64_t>(rows[k] < rows[k - 1]);
    }
    if (descents == 0) return;
    // clang-format off
    switch (count) {
        case 2: return sortFixed<2>(rows);
        case 3: return sortFixed<3>(rows);
        case 4: return sortFixed<4>(rows);
        case 5: return sortFixed<5>(rows);
        case 6: return sortFixed<6>(rows);
        case 7: return sortFixed<7>(rows);
        case 8: return sortFixed<8>(rows);
        case 9: return sortFixed<9>(rows);
        case 10: return sortFixed<10>(rows);
        case 11: return sortFixed<11>(rows);
        case 12: return sortFixed<12>(rows);
        case 13: return sortFixed<13>(rows);
        case 14: return sortFixed<14>(rows);
        case 15: return sortFixed<15>(rows);
        case 16: return sortFixed<16>(rows);
        default: std::sort(rows, rows + count);
    }
    // clang-format on
}

// Sorts rows[0 .. count - 1] and writes each row once to out (which lies at
// or before rows), returning how many it wrote. Every row is stored and
// the place advances past it only when it differs from the row before (-1
// before the first, as no row is), so nothing branches on the rows' values.
std::size_t sortDistinct(Index* rows, std::size_t count, Index* out, RowBits& bits) {
    if (bits.suits(count)) return bits.sortDistinct(rows, count, out);
    sortColumn(rows, count);
    std::size_t written = 0;
    Index previous = -1;
    for (std::size_t k = 0; k < count; ++k) {
        const Index row = rows[k];
        out[written] = row;
        written += static_cast<std::size_t>(row != previous);
        previous = row;
    }
    return written;
}

// Where each column's pairs begin, for pairs already in column order (as a
// file written column by column lists them): jc[j] = the first k with
// cols[k] >= j, and jc[n] = the number of pairs. One pass, in which each
// column's start is written once, when its first pair or a later column's
// is met.
void startsInColumnOrder(const Index* c, std::size_t entries, std::uint64_t n,
                         Index* columnStarts) {
    std::uint64_t column = 0;  // the first column whose start is not yet written
    for (std::size_t k = 0; k < entries; ++k) {
        const auto pairColumn = static_cast<std::uint64_t>(c[k]);
        while (column <= pairColumn) columnStarts[column++] = static_cast<Index>(k);
    }
    while (column <= n) columnStarts[column++] = static_cast<Index>(entries);
}

}  // namespace

// The rows by column, then each column's rows sorted and their repeats
// dropped, compacting in place. Pairs already in column order keep their
// order, and only the column starts are found; others go through a counting
// sort by column (count, prefix sum, place).
SparsityPattern pattern_from_coordinates(std::uint64_t m, std::uint64_t n, const IndexVector& rows,
                                         const IndexVector& cols) {
    requireCoordinatesInRange(m, n, rows, cols);
    const std::uint64_t starts = columnStartCount(n);
    const std::size_t entries = rows.size();
    const Index* const r = rows.data();
    const Index* const c = cols.data();
    // Pairs in any other order show it within the first few, as a rule.
    const bool inColumnOrder = std::is_sorted(c, c + entries);

    // Heap requests in this order: jc, then the rows by column.
    IndexVector jc = inColumnOrder ? IndexVector::for_overwrite(starts) : IndexVector(starts, 0);
    Index* const columnStarts = jc.data();
    IndexVector sorted = IndexVector::for_overwrite(entries);  // every entry written below
    Index* const placed = sorted.data();
    if (inColumnOrder) {
        startsInColumnOrder(c, entries, n, columnStarts);
        if (entries != 0) std::memcpy(placed, r, entries * sizeof(Index));
    } else {
        // jc[c] = the number of pairs in columns 0 .. c: where column c ends.
        for (std::size_t k = 0; k < entries; ++k) ++columnStarts[c[k]];
        for (std::uint64_t j = 1; j < n; ++j) columnStarts[j] += columnStarts[j - 1];
        columnStarts[n] = static_cast<Index>(entries);
        // Placed from the last pair back, each column's end moves down to
        // its start: afterwards jc[c] is where column c begins.
        for (std::size_t k = entries; k-- > 0;) placed[--columnStarts[c[k]]] = r[k];
    }

    // Column by column: sort, then keep each row once, written at the next
    // free place. jc[j + 1] is read before the next column overwrites it.
    RowBits bits(m);
    Index write = 0;
    for (std::uint64_t j = 0; j < n; ++j) {
        const Index begin = columnStarts[j];
        const Index end = columnStarts[j + 1];
        columnStarts[j] = write;
        write += static_cast<Index>(sortDistinct(
            placed + begin, static_cast<std::size_t>(end - begin), placed + write, bits));
    }
    columnStarts[n] = write;

    const auto nnz = static_cast<std::size_t>(write);
    if (nnz == entries) return SparsityPattern(m, n, sorted, jc);
    const IndexVector ir(placed, placed + nnz);  // exactly the distinct pairs
    return SparsityPattern(m, n, ir, jc);
}

}  // namespace simulation_base
