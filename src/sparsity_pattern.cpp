// SPDX-License-Identifier: Apache-2.0
// SparsityPattern: validation, copy, comparison and the accessors.
#include "simulation_base/sparsity_pattern.hpp"

#include <cstdint>

#include "kernels/dispatch.hpp"
#include "messages.hpp"

namespace simulation_base {

using detail::reject;

namespace {

using Index = std::int64_t;
using IndexVector = FixedVector<Index>;

// m * n, or false when the exact product exceeds 64 bits.
bool productFits(std::uint64_t m, std::uint64_t n, std::uint64_t& product) {
    return !__builtin_mul_overflow(m, n, &product);
}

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
    const kernels::Path& scans = kernels::dispatch();
    if (scans.anyDecreasing(jc, n) != 0) return false;
    // Non-decreasing from jc[0] = 0: every entry lies in 0 .. jc[n].
    const auto nnz = static_cast<std::uint64_t>(jc[n]);
    if (nnz > nzmax) return false;
    if (nnz == 0) return true;
    // For m >= 2^63 no row passes the signed range test.
    if (m > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const kernels::scan::RowScan rows = scans.scanRows(ir, nnz, m);
    if (rows.outOfRange != 0) return false;
    return rows.descents == 0 || rows.descents == scans.descentsAtStarts(ir, jc, n, nnz);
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

}  // namespace simulation_base
