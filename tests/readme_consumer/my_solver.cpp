// SPDX-License-Identifier: Apache-2.0
// A program written from the README alone, as a solver author would start:
// the Jacobian pattern of 1-D diffusion from coordinate pairs, its columns
// read through the column view, the output times of a Tspan read without
// the vector behind it, and a faulty pattern and span diagnosed.
// scripts/readme-consumer.sh builds it with the README's pkg-config
// commands against an installed package and checks what it prints.
#include <cstdint>
#include <cstdio>
#include <utility>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "vantor/message_exception.hpp"

using namespace simulation_base;

namespace {

// The couplings of a tridiagonal Jacobian as an assembly meets them: each
// cell couples to itself and to its neighbours, so the diagonal comes twice.
SparsityPattern diffusionJacobian(std::int64_t cells) {
    const auto pairs = static_cast<std::size_t>(4 * cells);
    FixedVector<std::int64_t> rows(pairs, 0), cols(pairs, 0);
    std::size_t k = 0;
    for (std::int64_t i = 0; i < cells; ++i) {
        for (std::int64_t j : {i - 1, i, i + 1, i}) {
            if (j < 0 || j >= cells) j = i;  // at the ends, the diagonal once more
            rows[k] = i;
            cols[k] = j;
            ++k;
        }
    }
    const auto n = static_cast<std::uint64_t>(cells);
    return pattern_from_coordinates(n, n, rows, cols);
}

}  // namespace

int main() {
    const SparsityPattern jacobian = diffusionJacobian(5);
    std::printf("jacobian: %llu entries\n", static_cast<unsigned long long>(jacobian.nnz()));
    for (std::uint64_t j = 0; j < jacobian.n(); ++j) {
        std::printf("column %llu:", static_cast<unsigned long long>(j));
        for (std::int64_t r : jacobian.rows(j)) std::printf(" %lld", static_cast<long long>(r));
        std::printf("\n");
    }

    const Tspan output(FixedVector<double>::of({0.0, 0.25, 0.5, 1.0}));
    std::printf("output times: %zu, middle %g:", output.size(), output[output.size() / 2]);
    for (double t : output) std::printf(" %g", t);
    std::printf("\n");

    // A column-1 row listed twice: the constructor says which rule failed,
    // the diagnosis where.
    const FixedVector<std::int64_t> ir = FixedVector<std::int64_t>::of({0, 1, 1, 2});
    const FixedVector<std::int64_t> jc = FixedVector<std::int64_t>::of({0, 1, 3, 4});
    try {
        const SparsityPattern bad(3, 3, ir, jc);
    } catch (const vantor::MessageException& e) {
        const SparsityPattern::Diagnosis where = SparsityPattern::diagnose(3, 3, ir, jc);
        std::printf("refused: %s, diagnosed %s at column %llu, ir[%llu]\n", e.what(),
                    where.identifier == e.identifier() ? "the same" : "ANOTHER",
                    static_cast<unsigned long long>(where.column),
                    static_cast<unsigned long long>(where.position));
    }
    const Tspan::Diagnosis span = Tspan::diagnose(FixedVector<double>::of({0.0, 1.0, 0.5}));
    std::printf("span: %s at point %zu\n", span.valid() ? "valid" : span.identifier, span.index);

    // Handing storage over: swap, not std::move (a move copies).
    FixedVector<double> current(5, 1.0), next(5, 0.5);
    using std::swap;
    swap(current, next);
    std::printf("after swap: %g, norm of the update %g\n", current[0], dvnrminf(next));
    return 0;
}
