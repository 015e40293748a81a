// SPDX-License-Identifier: Apache-2.0
#include "heat2d_matrix.h"

#include <cstdint>
#include <vector>

#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/sundials_matrix.hpp"

// Walks the grid's points row by row and lists matrix coordinates, the diagonal first and then an
// interior row's neighbours; pattern_from_coordinates compresses them, and the library's matrix is
// built on the result.
extern "C" SUNMatrix heat2d_library_matrix(sunindextype mgrid, SUNContext ctx) {
    const auto interior = [mgrid](std::int64_t k) {
        const std::int64_t i = k % mgrid, j = k / mgrid;
        return i > 0 && i < mgrid - 1 && j > 0 && j < mgrid - 1;
    };
    std::vector<std::int64_t> rows, cols;
    const std::int64_t n = mgrid * mgrid;
    for (std::int64_t r = 0; r < n; ++r) {
        rows.push_back(r), cols.push_back(r);
        // Leaving boundary rows here also keeps the neighbours within the matrix: with mgrid 4,
        // row 5 takes columns 1, 4, 6 and 9, whereas row 0 would reach column -4.
        if (!interior(r)) continue;
        for (std::int64_t c : {r - mgrid, r - 1, r + 1, r + mgrid})
            rows.push_back(r), cols.push_back(c);
    }
    using simulation_base::FixedVector;
    const simulation_base::SparsityPattern pattern = simulation_base::pattern_from_coordinates(
        static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(n),
        FixedVector<std::int64_t>(rows.begin(), rows.end()),
        FixedVector<std::int64_t>(cols.begin(), cols.end()));
    return simulation_base::sundials::make_csc_matrix(pattern, ctx);
}
