// SPDX-License-Identifier: Apache-2.0
/// \file
/// SparsityPattern: the nonzero structure of an m-by-n sparse matrix in
/// compressed-sparse-column form, validated when it is built, and the builders
/// of empty, full, identity and union patterns.
///
/// \code{.cpp}
///   FixedVector<int64_t> ir(3, 0), jc(3, 0);
///   ir[0] = 0; ir[1] = 2; ir[2] = 1;      // column 0: rows 0, 2; column 1: row 1
///   jc[1] = 2; jc[2] = 3;
///   SparsityPattern a(3, 2, ir, jc);      // throws vantor::MessageException if malformed
///   SparsityPattern j = combine_pattern_eye(a);
/// \endcode
///
/// \par Defaults
/// An entry below states what differs from these: a function has no
/// precondition and makes no heap request, and one declared noexcept never
/// throws.
#ifndef SIMULATION_BASE_SPARSITY_PATTERN_HPP
#define SIMULATION_BASE_SPARSITY_PATTERN_HPP

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

#include "simulation_base/export.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/message_identifiers.hpp"

namespace simulation_base {

namespace detail {

// Whether `value` is below zero; false for every unsigned type, without a
// comparison that a compiler would call always false.
template <class T>
constexpr bool isNegative(T value) noexcept {
    if constexpr (std::is_signed<T>::value) {
        return value < 0;
    } else {
        static_cast<void>(value);
        return false;
    }
}

// Enabled when every type is a built-in integer and one of them is signed:
// the calls that the overloads below take in place of the unsigned ones.
template <class... T>
using IfSignedDimension =
    std::enable_if_t<(std::is_integral<T>::value && ...) && (std::is_signed<T>::value || ...), int>;

// A dimension given as a signed integer, refused when negative: converted
// to 64 bits unsigned, -1 would be a dimension of 2^64 - 1.
template <class T>
std::uint64_t dimension(T value) {
    if (isNegative(value)) throw std::length_error("simulation_base: negative dimension");
    return static_cast<std::uint64_t>(value);
}

}  // namespace detail

/// A validated m-by-n compressed-sparse-column pattern.
///
/// Column c owns the row indices ir[jc[c]] to ir[jc[c + 1] - 1], strictly
/// increasing and in 0 to m - 1. nnz = jc[n]; the entries of ir from nnz to
/// nzmax - 1 are spare: they belong to no column, are never examined, and are
/// kept and compared like the others.
///
/// Every SparsityPattern satisfies: jc has n + 1 entries; nzmax <= m * n;
/// jc[0] = 0 and jc never decreases; jc[n] <= nzmax; rows within a column in
/// range and strictly increasing; isFull() exactly when nnz > 0 and nnz = m * n
/// (the exact product, which may exceed 64 bits).
///
/// The rows of one column read as a range: rows(j).
///
/// Besides the validating constructor, the builders make patterns, each
/// through that constructor:
/// \ref simulation_base::zero_pattern(std::uint64_t, std::uint64_t) "zero_pattern()",
/// \ref simulation_base::full_pattern(std::uint64_t, std::uint64_t) "full_pattern()",
/// \ref simulation_base::eye_pattern(std::uint64_t) "eye_pattern()",
/// \ref simulation_base::pattern_from_coordinates(std::uint64_t, std::uint64_t, const FixedVector<std::int64_t>&, const FixedVector<std::int64_t>&) "pattern_from_coordinates()",
/// and the unions \ref simulation_base::combine_patterns "combine_patterns()" and
/// \ref simulation_base::combine_pattern_eye "combine_pattern_eye()".
///
/// **A move is a copy.** There are no move operations: a moved-from pattern
/// would break the invariants above, and its length changes only by
/// assignment and swap. `std::move(p)` copies both vectors; swap(a, b)
/// exchanges two patterns without a heap request.
class SIMULATION_BASE_EXPORT SparsityPattern {
public:
    /// The rows of one column, a read-only view into the pattern's ir:
    /// `for (std::int64_t r : p.rows(j))`. It is a pair of pointers, valid
    /// as long as the pattern is neither assigned nor swapped.
    class ColumnRows {
    public:
        /// The rows [first, last) of ir.
        /// \pre [first, last) lies in one pattern's ir.
        /// \remark Cost: constant time.
        constexpr ColumnRows(const std::int64_t* first, const std::int64_t* last) noexcept
            : begin_(first), end_(last) {}
        /// A pointer to the column's first row.
        /// \remark Cost: constant time.
        constexpr const std::int64_t* begin() const noexcept { return begin_; }
        /// A pointer one past the column's last row; begin() for an empty column.
        /// \remark Cost: constant time.
        constexpr const std::int64_t* end() const noexcept { return end_; }
        /// The number of rows in the column, jc[j + 1] - jc[j].
        /// \remark Cost: constant time.
        constexpr std::size_t size() const noexcept {
            return static_cast<std::size_t>(end_ - begin_);
        }
        /// True when the column holds no row.
        /// \remark Cost: constant time.
        constexpr bool empty() const noexcept { return begin_ == end_; }
        /// The k-th row of the column, counted from 0.
        /// \pre k < size(); not tested.
        /// \remark Cost: constant time.
        constexpr std::int64_t operator[](std::size_t k) const noexcept { return begin_[k]; }

    private:
        const std::int64_t* begin_;
        const std::int64_t* end_;
    };

    /// Where the first fault of a constructor's input lies, as diagnose()
    /// finds it. `identifier` is null exactly when the input is a pattern.
    /// `column` is the column being examined when the fault was found, and
    /// `position` the index of the offending entry, into one of the two
    /// vectors according to the fault: for the three column-start faults an
    /// index into **jc** (0 for jc[0]; c + 1 for the entry jc[c + 1] that
    /// falls below jc[c] or beyond ir), for the two row faults an index into
    /// **ir** (the k with jc[c] <= k < jc[c + 1] whose row is out of range
    /// or not above ir[k - 1]). A field that does not apply holds kNone
    /// (UINT64_MAX):
    /// \code{.unparsed}
    ///   identifier                                   column  position
    ///   ColumnIndexVectorInconsistentLength          kNone   kNone
    ///   RowIndexVectorTooLong                        kNone   kNone
    ///   ColumnIndexNotStartingWithZero               kNone   0 (jc)
    ///   ColumnIndexDecreasingOrder, ...TooLarge      c       c + 1 (jc)
    ///   RowIndexInvalid, RowIndexNotIncreasingOrder  c       k (ir)
    /// \endcode
    struct Diagnosis {
        /// The value of a field that does not apply to the fault: UINT64_MAX.
        static constexpr std::uint64_t kNone = UINT64_MAX;
        /// The identifier the constructor throws, or nullptr for a valid input.
        const char* identifier;
        /// The column of the fault, or kNone.
        std::uint64_t column;
        /// The index of the faulty entry, into jc for a column-start fault
        /// and into ir for a row fault (table above), or kNone.
        std::uint64_t position;
        /// True when there is no fault: the constructor would succeed.
        /// \remark Cost: constant time.
        constexpr bool valid() const noexcept { return identifier == nullptr; }
    };

    /// The constructor's tests on its arguments, without building anything
    /// and without throwing: the identifier the constructor would throw for
    /// the same arguments (nullptr when it would succeed) and where the first
    /// fault lies. The constructor runs this very code on its copies, so the
    /// two never disagree. Storage errors are no part of it: the
    /// constructor's copies may still fail where this finds no fault.
    /// \remark Cost: the constructor's tests, O(n + nnz) time, no copy.
    static Diagnosis diagnose(std::uint64_t m, std::uint64_t n, const FixedVector<std::int64_t>& ir,
                              const FixedVector<std::int64_t>& jc) noexcept;

    /// Copies ir and jc, then validates the copies: both blocks are obtained
    /// first (ir's, then jc's), and each entry of the copies is checked as
    /// it is copied, from the value stored.
    ///
    /// The first failing test throws vantor::MessageException with, in this order:
    /// \code{.unparsed}
    ///   kSparsityPatternColumnIndexVectorInconsistentLength  jc.size() != n + 1
    ///   kSparsityPatternRowIndexVectorTooLong                ir.size() > m * n
    ///   kSparsityPatternColumnIndexNotStartingWithZero       jc[0] != 0
    ///   then column by column, c = 0 .. n - 1:
    ///   kSparsityPatternColumnIndexDecreasingOrder           jc[c + 1] < jc[c]
    ///   kSparsityPatternColumnIndexTooLarge                  jc[c + 1] > ir.size()
    ///   and for each row r of column c in turn:
    ///   kSparsityPatternRowIndexInvalid                      r < 0 or r >= m
    ///   kSparsityPatternRowIndexNotIncreasingOrder           r <= the row before it
    /// \endcode
    /// Storage errors of the copies come before any test. Nothing obtained
    /// outlives a throw. diagnose() tells where the first fault lies.
    /// \pre none: every argument is tested.
    /// \throws vantor::MessageException with the first failing test's
    ///         identifier above, and four empty arguments.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc() when a
    ///         copy gets no block.
    /// \remark Cost: two heap requests, ir.size() * 8 and jc.size() * 8 bytes (none
    /// for an empty vector); one pass, O(n + nnz), beyond the two copies.
    ///
    /// For m of 2^63 or more no row index passes: the row test compares
    /// signed, and such an m is negative as a signed 64-bit value. Any entry
    /// in a column is refused with kSparsityPatternRowIndexInvalid; only a
    /// pattern without entries can have such an m.
    SparsityPattern(std::uint64_t m, std::uint64_t n, const FixedVector<std::int64_t>& ir,
                    const FixedVector<std::int64_t>& jc);

    /// The constructor above for dimensions given as built-in integers, one
    /// of them signed (`SparsityPattern(3, 2, ir, jc)`): a negative one is
    /// refused before any heap request, since converted it would be a
    /// dimension of 2^63 or more.
    /// \throws std::length_error ("simulation_base: negative dimension") when
    ///         m or n is below zero; otherwise what the constructor above throws.
    /// \remark Cost: two comparisons, then the constructor above.
    template <class M, class N, detail::IfSignedDimension<M, N> = 0>
    // The constructor it delegates to sets every field.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-member-init)
    SparsityPattern(M m, N n, const FixedVector<std::int64_t>& ir,
                    const FixedVector<std::int64_t>& jc)
        : SparsityPattern(detail::dimension(m), detail::dimension(n), ir, jc) {}

    /// A deep copy; the source is trusted and not validated again.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
    /// \remark Cost: two heap requests (ir, then jc; none for an empty ir);
    /// O(nzmax + n) time.
    SparsityPattern(const SparsityPattern& other);

    /// Copy assignment with the strong guarantee.
    ///
    /// Both copies are made before any field changes, so a failed copy
    /// leaves the target exactly as it was. Self-assignment does nothing and
    /// allocates nothing.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc(); the
    ///         target is unchanged.
    /// \remark Cost: two heap requests, then two releases of the old vectors;
    /// O(nzmax + n) time.
    SparsityPattern& operator=(const SparsityPattern& other);

    /// Releases ir and jc.
    /// \remark Cost: two releases at most; never throws.
    ~SparsityPattern();

    /// Exchanges the two patterns, every field, without a copy: no heap
    /// request, constant time. Also as the free swap(a, b), which
    /// argument-dependent lookup finds.
    /// \remark Cost: constant time.
    void swap(SparsityPattern& other) noexcept;

    /// True when nnz > 0 and nnz equals the exact product m * n.
    /// \remark Cost: constant time, no copies.
    bool isFull() const noexcept;
    /// The number of rows. \remark Cost: constant time.
    std::uint64_t m() const noexcept;
    /// The number of columns. \remark Cost: constant time.
    std::uint64_t n() const noexcept;
    /// The length of ir: the capacity for row indices, fixed at construction.
    /// \remark Cost: constant time.
    std::uint64_t nzmax() const noexcept;
    /// The number of nonzero positions, jc[n].
    /// \remark Cost: constant time.
    std::uint64_t nnz() const noexcept;
    ///@{
    /// \brief The pattern's own vectors, by reference; they live as long as the
    /// pattern, and an assignment to the pattern changes what they show.
    /// \remark Cost: constant time, no copy.
    const FixedVector<std::int64_t>& ir() const noexcept;
    const FixedVector<std::int64_t>& jc() const noexcept;
    ///@}

    /// The rows of column j, strictly increasing: `for (std::int64_t r : p.rows(j))`.
    ///
    /// The view covers ir[jc[j]] to ir[jc[j + 1] - 1].
    /// \pre j < n(); not tested.
    /// \remark Cost: constant time.
    ColumnRows rows(std::uint64_t j) const noexcept {
        const std::int64_t* const first = ir_.data();
        return ColumnRows(first + jc_[j], first + jc_[j + 1]);
    }

private:
    std::uint64_t m_;
    std::uint64_t n_;
    std::uint64_t nzmax_;
    FixedVector<std::int64_t> ir_;
    FixedVector<std::int64_t> jc_;
    bool full_;
};

///@{
/// \brief Compares, stopping at the first difference: the full flags, m, n, nzmax,
/// nnz, then ir entry by entry (spare entries included), then jc.
/// \remark Cost: O(nzmax + n) time at most; never throws.
SIMULATION_BASE_EXPORT bool operator==(const SparsityPattern& a, const SparsityPattern& b);
SIMULATION_BASE_EXPORT bool operator!=(const SparsityPattern& a, const SparsityPattern& b);
///@}

/// a.swap(b): no copy, no heap request. Found by argument-dependent lookup;
/// this, not std::move, hands a pattern's storage over.
/// \remark Cost: constant time.
SIMULATION_BASE_EXPORT void swap(SparsityPattern& a, SparsityPattern& b) noexcept;

/// \name Builders
/// Each result is made by the validating constructor from
/// temporary ir and jc vectors, and has nzmax == nnz (no spare entries).
/// Storage errors pass through unchanged: std::length_error ("vector<T> too
/// long") for a count beyond the longest vector, before any heap request, and
/// the out-of-memory exception of vantor::bad_alloc(). An empty vector makes
/// no heap request. On every path each temporary is released, and the
/// operands are never changed.
///@{

/// \brief The m-by-n pattern without entries: jc all zeros; never full.
/// \throws std::length_error when n + 1 does not fit in 64 bits.
/// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
/// \remark Cost: heap requests: jc (n + 1 entries), then the constructor's copy of
/// it; O(n) time.
SIMULATION_BASE_EXPORT SparsityPattern zero_pattern(std::uint64_t m, std::uint64_t n);

/// The m-by-n pattern of all m * n entries, column j listing rows 0 to m - 1.
/// Full when m >= 1 and n >= 1; equal to zero_pattern(m, n) otherwise.
/// \throws std::length_error when m * n or n + 1 does not fit in 64 bits.
/// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
/// \remark Cost: heap requests: ir (m * n), jc (n + 1), then the constructor's
/// copies; O(m * n + n) time.
SIMULATION_BASE_EXPORT SparsityPattern full_pattern(std::uint64_t m, std::uint64_t n);

/// The n-by-n pattern of the main diagonal; full only for n = 1.
/// \throws std::length_error when n exceeds the longest vector.
/// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
/// \remark Cost: heap requests: ir (n), jc (n + 1), then the constructor's
/// copies; O(n) time.
SIMULATION_BASE_EXPORT SparsityPattern eye_pattern(std::uint64_t n);

/// The union of a and b over the columns of a, with the dimensions of a.
///
/// Column j holds, in increasing order, every row that column j of a or of b
/// holds; columns of b beyond a.n() take no part.
/// \throws vantor::MessageException with kSparsityPatternInconsistentDimensions
///         when b.m() != a.m() or b.n() < a.n(), before any heap request.
/// \throws std::length_error when the marker array of a.m() entries exceeds
///         the longest vector; the out-of-memory exception of
///         vantor::bad_alloc().
/// A full operand gives full_pattern(a.m(), a.n()) and nothing else is built.
/// Otherwise the heap requests are, in order: a marker array of a.m() 16-bit
/// entries, jc (a.n() + 1), ir (exactly the union's entries), then the
/// constructor's copies of ir and jc.
/// \remark Cost: O(a.m() + a.n() + the entries of both operands' columns) time, and
/// 2 bytes per row of working memory besides the result.
/// So a union costs time and memory in proportion to a.m() whatever the
/// number of entries: the marker array is filled even for operands without
/// any entry (m = 2^30 takes 2 GiB of markers).
SIMULATION_BASE_EXPORT SparsityPattern combine_patterns(const SparsityPattern& a,
                                                        const SparsityPattern& b);

/// The union of a and its main diagonal, with the dimensions of a.
///
/// The diagonal entries are (j, j) for j = 0 to a.n() - 1. A full a gives
/// full_pattern(a.m(), a.n()); otherwise this is combine_patterns(a,
/// eye_pattern(a.m())), the identity pattern being built first and released
/// on every path.
/// \throws vantor::MessageException with kSparsityPatternInconsistentDimensions
///         when a is not full and a.n() > a.m() (after building the identity).
/// \throws std::length_error, std::bad_alloc the builders' storage errors.
/// \remark Cost: the identity has a.m() entries whatever a.n() is, and it and its
/// constructor's copies take 32 bytes per row besides the union's markers:
/// m = 2^25 with a single column takes about a gigabyte.
SIMULATION_BASE_EXPORT SparsityPattern combine_pattern_eye(const SparsityPattern& a);

/// The m-by-n pattern of the positions (rows[k], cols[k]) for every k, the
/// pairs in any order, a pair given more than once taken once. This is how a
/// Jacobian's structure usually arrives: one pair per coupling, as the
/// assembly meets it.
/// \code{.cpp}
///   SparsityPattern p = pattern_from_coordinates(3, 2,
///       FixedVector<std::int64_t>::of({2, 0, 1, 2}), FixedVector<std::int64_t>::of({0, 0, 1, 0}));
///   // column 0: rows 0, 2; column 1: row 1
/// \endcode
/// The pairs are tested before any heap request, in this order.
/// \pre none: every pair is tested.
/// \throws vantor::MessageException with
///   kSparsityPatternCoordinateVectorsInconsistentLength when rows.size() !=
///   cols.size(); then, pair by pair from k = 0, the row before the column:
///   kSparsityPatternRowIndexInvalid for rows[k] < 0 or rows[k] >= m, and
///   kSparsityPatternColumnIndexInvalid for cols[k] < 0 or cols[k] >= n.
///   As in the constructor the tests are signed: for m (or n) of 2^63 or
///   more every row (or column) is refused.
/// \throws std::length_error when n + 1 does not fit in 64 bits.
/// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
/// \remark Cost: heap requests, in order: jc (n + 1 entries), the rows sorted by column
/// (rows.size() entries), ir (the distinct pairs) only when some pair was
/// repeated, then the constructor's copies of ir and jc.
/// Time: O(n + entries) to count and place the rows column by column (pairs
/// already in column order, as a file written column by column gives them,
/// keep their order and are only copied), plus a sort of each column's
/// rows: O(n + entries + sum of k log k over the columns' k entries).
SIMULATION_BASE_EXPORT SparsityPattern
pattern_from_coordinates(std::uint64_t m, std::uint64_t n, const FixedVector<std::int64_t>& rows,
                         const FixedVector<std::int64_t>& cols);
///@}

// Clang refuses a constant negative dimension when it compiles the call
// (diagnose_if, an extension of its own, which it would warn about).
#if defined(__clang__)
#define SIMULATION_BASE_REFUSE_NEGATIVE(condition) \
    __attribute__((diagnose_if(condition, "simulation_base: a dimension is negative", "error")))
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wgcc-compat"
#else
#define SIMULATION_BASE_REFUSE_NEGATIVE(condition)
#endif

/// \name Dimensions given as signed integers
/// `zero_pattern(3, 4)` passes two ints. These overloads take a call whose
/// dimensions are built-in integers, one of them signed (an unsigned call
/// goes straight to the functions above), refuse a negative dimension,
/// before any heap request, and call the function above with the same
/// values: without them `zero_pattern(-1, 2)` would silently build a
/// 18446744073709551615-by-2 pattern. A negative constant is refused when
/// the call is compiled with Clang, and when it runs with every compiler.
///@{

/// The function of the same name above, for dimensions given as built-in
/// integers of which one is signed.
/// \throws std::length_error ("simulation_base: negative dimension") when a
///         dimension is below zero; otherwise what the function above throws.
/// \remark Cost: two comparisons, then the function above.
template <class M, class N, detail::IfSignedDimension<M, N> = 0>
SparsityPattern zero_pattern(M m, N n)
    SIMULATION_BASE_REFUSE_NEGATIVE(detail::isNegative(m) || detail::isNegative(n)) {
    return zero_pattern(detail::dimension(m), detail::dimension(n));
}
template <class M, class N, detail::IfSignedDimension<M, N> = 0>
SparsityPattern full_pattern(M m, N n)
    SIMULATION_BASE_REFUSE_NEGATIVE(detail::isNegative(m) || detail::isNegative(n)) {
    return full_pattern(detail::dimension(m), detail::dimension(n));
}
template <class N, detail::IfSignedDimension<N> = 0>
SparsityPattern eye_pattern(N n) SIMULATION_BASE_REFUSE_NEGATIVE(detail::isNegative(n)) {
    return eye_pattern(detail::dimension(n));
}
template <class M, class N, detail::IfSignedDimension<M, N> = 0>
SparsityPattern pattern_from_coordinates(M m, N n, const FixedVector<std::int64_t>& rows,
                                         const FixedVector<std::int64_t>& cols)
    SIMULATION_BASE_REFUSE_NEGATIVE(detail::isNegative(m) || detail::isNegative(n)) {
    return pattern_from_coordinates(detail::dimension(m), detail::dimension(n), rows, cols);
}
///@}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
#undef SIMULATION_BASE_REFUSE_NEGATIVE

}  // namespace simulation_base

#endif  // SIMULATION_BASE_SPARSITY_PATTERN_HPP
