// SPDX-License-Identifier: Apache-2.0
// SparsityPattern: validation, copy, comparison and the accessors.
#include "simulation_base/sparsity_pattern.hpp"

#include <cstdint>
#include <utility>

#include "kernels/dispatch.hpp"
#include "messages.hpp"
#include "pattern_indices.hpp"

namespace simulation_base {

using detail::reject;

namespace {

using detail::pattern::Index;
using detail::pattern::IndexVector;
using detail::pattern::productFits;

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

using Diagnosis = SparsityPattern::Diagnosis;
constexpr std::uint64_t kNone = Diagnosis::kNone;

// The ordered column pass: column by column, the first fault in the order
// the constructor documents, with where it lies; no fault gives a null
// identifier. REQUIRES: jc holds n + 1 entries and jc[0] = 0.
Diagnosis firstColumnFault(const Index* ir, const Index* jc, std::uint64_t m, std::uint64_t n,
                           std::uint64_t nzmax) {
    // Signed comparison: for m >= 2^63 the bound is negative and no row passes.
    const auto rowEnd = static_cast<Index>(m);
    for (std::uint64_t c = 0; c < n; ++c) {
        const Index begin = jc[c];
        const Index end = jc[c + 1];
        if (end < begin) return {message_id::kSparsityPatternColumnIndexDecreasingOrder, c, c + 1};
        // begin >= jc[0] = 0 here, so end is non-negative.
        if (static_cast<std::uint64_t>(end) > nzmax) {
            return {message_id::kSparsityPatternColumnIndexTooLarge, c, c + 1};
        }
        for (Index j = begin; j < end; ++j) {
            const Index r = ir[j];
            const auto k = static_cast<std::uint64_t>(j);
            if (r < 0 || r >= rowEnd) return {message_id::kSparsityPatternRowIndexInvalid, c, k};
            if (j > begin && r <= ir[j - 1]) {
                return {message_id::kSparsityPatternRowIndexNotIncreasingOrder, c, k};
            }
        }
    }
    return {nullptr, kNone, kNone};
}

// Every test of the validating constructor, in its order, on jc (jcLength
// entries) and ir (nzmax entries): the first fault, or a null identifier.
// The constructor and diagnose() both answer through this function. Valid
// input is the common case: the flat scans of allRulesHold check it all at
// once, and only when they find a fault does the ordered pass run to name
// the first one.
Diagnosis firstFault(std::uint64_t m, std::uint64_t n, const Index* ir, std::uint64_t nzmax,
                     const Index* jc, std::uint64_t jcLength) {
    // n + 1 entries exactly; for n = 2^64 - 1 no length matches.
    if (n == UINT64_MAX || jcLength != n + 1) {
        return {message_id::kSparsityPatternColumnIndexVectorInconsistentLength, kNone, kNone};
    }
    std::uint64_t mn = 0;
    if (productFits(m, n, mn) && nzmax > mn) {
        return {message_id::kSparsityPatternRowIndexVectorTooLong, kNone, kNone};
    }
    if (jc[0] != 0) return {message_id::kSparsityPatternColumnIndexNotStartingWithZero, kNone, 0};
    if (allRulesHold(ir, jc, m, n, nzmax)) return {nullptr, kNone, kNone};
    return firstColumnFault(ir, jc, m, n, nzmax);
}

}  // namespace

SparsityPattern::SparsityPattern(std::uint64_t m, std::uint64_t n, const IndexVector& ir,
                                 const IndexVector& jc)
    : m_(m), n_(n), nzmax_(ir.size()), ir_(ir), jc_(jc), full_(false) {
    // Every test reads the copies. A throw releases jc_, then ir_.
    const Diagnosis fault = firstFault(m, n, ir_.data(), nzmax_, jc_.data(), jc_.size());
    if (!fault.valid()) reject(fault.identifier);
    std::uint64_t mn = 0;
    const auto nnz = static_cast<std::uint64_t>(jc_[n]);
    full_ = nnz != 0 && productFits(m, n, mn) && nnz == mn;
}

SparsityPattern::Diagnosis SparsityPattern::diagnose(std::uint64_t m, std::uint64_t n,
                                                     const IndexVector& ir,
                                                     const IndexVector& jc) noexcept {
    return firstFault(m, n, ir.data(), ir.size(), jc.data(), jc.size());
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

void SparsityPattern::swap(SparsityPattern& other) noexcept {
    std::swap(m_, other.m_);
    std::swap(n_, other.n_);
    std::swap(nzmax_, other.nzmax_);
    ir_.swap(other.ir_);
    jc_.swap(other.jc_);
    std::swap(full_, other.full_);
}

void swap(SparsityPattern& a, SparsityPattern& b) noexcept { a.swap(b); }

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
