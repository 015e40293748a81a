// SparsityPattern: validation, copy, comparison; and the pattern builders.
#include "simulation_base/sparsity_pattern.hpp"

#include <string>

#include "vantor/message_exception.hpp"

namespace simulation_base {
namespace {

using Index = std::int64_t;
using IndexVector = FixedVector<Index>;

[[noreturn]] void reject(const char* identifier) {
    throw vantor::MessageException(identifier, std::string(), std::string(), std::string(),
                                   std::string());
}

// m * n, or false when the exact product exceeds 64 bits.
bool productFits(std::uint64_t m, std::uint64_t n, std::uint64_t& product) {
    return !__builtin_mul_overflow(m, n, &product);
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
    return a.isFull() == b.isFull() && a.m() == b.m() && a.n() == b.n() &&
           a.nzmax() == b.nzmax() && a.nnz() == b.nnz() && a.ir() == b.ir() && a.jc() == b.jc();
}

bool operator!=(const SparsityPattern& a, const SparsityPattern& b) { return !(a == b); }

}  // namespace simulation_base
