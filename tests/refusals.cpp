// SPDX-License-Identifier: Apache-2.0
// Code that the public headers must refuse to compile, one case for each
// REFUSE_* macro. With no case selected the file compiles (the build proves
// it), so each refusal comes from its case alone. The debug-mode case is this
// file with no case selected, built with -D_GLIBCXX_DEBUG.
#include <cstdint>
#include <string>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"

namespace {

/// An element that asks for twice the heap's 64-byte alignment.
struct alignas(128) Overaligned {
    double value;
};

}  // namespace

int main() {
#if defined(REFUSE_BOOL)
    simulation_base::FixedVector<bool> flags(4, true);
    return flags[0] ? 0 : 1;
#elif defined(REFUSE_OVERALIGNED)
    simulation_base::FixedVector<Overaligned> wide(2, Overaligned{1.0});
    return wide[0].value > 0.0 ? 0 : 1;
#elif defined(REFUSE_OVERALIGNED_ALLOCATOR)
    simulation_base::aligned_allocator<Overaligned> allocator;
    allocator.deallocate(allocator.allocate(1), 1);
    return 0;
#elif defined(REFUSE_UNWRITTEN_STRINGS)
    const auto names = simulation_base::FixedVector<std::string>::for_overwrite(2);
    return names.size() == 2 ? 0 : 1;
#elif defined(REFUSE_NEGATIVE_DIMENSION)
    return simulation_base::zero_pattern(-1, 2).n() == 2 ? 0 : 1;
#else
    // The nearest types that are accepted: one-byte flags, 64-byte alignment.
    struct alignas(64) Line {
        double value;
    };
    const simulation_base::FixedVector<std::uint8_t> flags(4, 1);
    const simulation_base::FixedVector<Line> lines(2, Line{1.0});
    const simulation_base::FixedVector<double> x(3, 2.0);
    auto y = simulation_base::FixedVector<double>::for_overwrite(3);
    y.fill(2.0);
    return flags[0] == 1 && lines[1].value == 1.0 && simulation_base::dvdot(x, y) == 12.0 ? 0 : 1;
#endif
}
