// SPDX-License-Identifier: Apache-2.0
// The parent's program: compiled in the parent's standard, linked with the
// library the parent built, whose version must be that of its headers.
#include <cstdio>
#include <cstring>

#include "parent_library.hpp"
#include "simulation_base/version.hpp"

#if __cplusplus < 202002L
#error "the parent's C++20 did not reach its own program"
#endif

int main() {
    if (std::strcmp(simulation_base::version(), SIMULATION_BASE_VERSION_STRING) != 0) {
        std::printf("FAILED: library %s, headers %s\n", simulation_base::version(),
                    SIMULATION_BASE_VERSION_STRING);
        return 1;
    }
    if (parent_norm(5, -2.5) != 2.5) {
        std::printf("FAILED: a kernel through the parent's library\n");
        return 1;
    }
    std::printf("parent program: all checks passed\n");
    return 0;
}
