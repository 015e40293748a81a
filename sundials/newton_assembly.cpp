// SPDX-License-Identifier: Apache-2.0
#include "newton_assembly.hpp"

#include <cstdint>

#include "ieee_mode.hpp"

namespace simulation_base::sundials_detail {

// Tests whether one sparsity pattern is another plus a full diagonal, and fills the Newton values
// on such a pair. The functions share no state, but assemble_newton depends on is_newton_pattern
// holding: it takes each column's start from m and the rows from j alone, so with any other m the
// values would land in the wrong slots.
bool is_newton_pattern(const SparsityPattern& j, const SparsityPattern& m) noexcept {
    const std::uint64_t n = j.n();
    if (j.m() != n || m.m() != n || m.n() != n) return false;
    const std::int64_t* jr = j.ir().data();
    const std::int64_t* mr = m.ir().data();
    const std::int64_t* jjc = j.jc().data();
    const std::int64_t* mjc = m.jc().data();
    for (std::uint64_t c = 0; c < n; ++c) {
        const auto diagonal = static_cast<std::int64_t>(c);
        std::int64_t k = jjc[c];
        const std::int64_t kEnd = jjc[c + 1];
        std::int64_t p = mjc[c];
        const std::int64_t pEnd = mjc[c + 1];
        bool diagonalSeen = false;
        // Walk m's column: each row is either j's next row or the added diagonal.
        for (; p < pEnd; ++p) {
            // For column 2 with j's rows {0, 5}, m must hold {0, 2, 5}: 0 matches, 2 is taken as
            // the added diagonal without advancing k, and 5 matches.
            if (k < kEnd && mr[p] == jr[k]) {
                diagonalSeen = diagonalSeen || jr[k] == diagonal;
                ++k;
            } else if (mr[p] == diagonal && !diagonalSeen) {
                diagonalSeen = true;
            } else {
                return false;
            }
        }
        // Rows of j left over mean that m lacks them; a column that ended without its diagonal is
        // refused too.
        if (k != kEnd || !diagonalSeen) return false;
    }
    return true;
}

bool has_complete_diagonal(const SparsityPattern& p) noexcept {
    const std::uint64_t columns = p.n() < p.m() ? p.n() : p.m();
    for (std::uint64_t c = 0; c < columns; ++c) {
        bool found = false;
        for (std::int64_t r : p.rows(c)) {
            // Rows ascend within a column, so the first row at or past c settles the answer.
            if (r >= static_cast<std::int64_t>(c)) {
                found = r == static_cast<std::int64_t>(c);
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

void assemble_newton(double gamma, const SparsityPattern& j, const double* jv,
                     const SparsityPattern& m, double* mv) noexcept {
    detail::inIeeeMode([&]() noexcept {
        const std::uint64_t n = j.n();
        const std::int64_t* jr = j.ir().data();
        const std::int64_t* jjc = j.jc().data();
        const std::int64_t* mjc = m.jc().data();
        for (std::uint64_t c = 0; c < n; ++c) {
            const auto diagonal = static_cast<std::int64_t>(c);
            std::int64_t k = jjc[c];
            const std::int64_t kEnd = jjc[c + 1];
            // Output is written consecutively from m's column start, so the three steps below must
            // run in row order.
            double* out = mv + mjc[c];
            // Above the diagonal, the diagonal (J's or the added one), below it.
            for (; k < kEnd && jr[k] < diagonal; ++k) *out++ = -(gamma * jv[k]);
            if (k < kEnd && jr[k] == diagonal) {
                *out++ = 1.0 - gamma * jv[k];
                ++k;
            } else {
                *out++ = 1.0;
            }
            for (; k < kEnd; ++k) *out++ = -(gamma * jv[k]);
        }
    });
}

}  // namespace simulation_base::sundials_detail
