// SPDX-License-Identifier: Apache-2.0
// Reads a vector's storage after the vector is gone. Built with
// AddressSanitizer, or run under valgrind, against the libraries as built
// without any checker: the checker must report the read, so the heap must
// have given the block back to the C library, not kept it.
#include <cstddef>
#include <cstdio>

#include "simulation_base/fixed_vector.hpp"

int main() {
    // 40 KiB: a size the heap's cache would keep.
    constexpr std::size_t kElements = 40 * 1024 / sizeof(double);
    const double* data = nullptr;
    {
        const simulation_base::FixedVector<double> v(kElements, 1.0);
        data = v.data();
    }
    const volatile double* const dangling = data;
    std::printf("read after release: %f\n", dangling[16]);
    return 0;
}
