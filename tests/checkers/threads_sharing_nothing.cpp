// SPDX-License-Identifier: Apache-2.0
// Two threads that share nothing, each building, writing and dropping
// vectors of sizes the heap's cache would keep. Built with ThreadSanitizer
// against the libraries as built without it: no race may be reported, so a
// block one thread released must not reach the other through a cache whose
// synchronisation the checker cannot see.
#include <cstddef>
#include <cstdio>
#include <thread>

#include "simulation_base/fixed_vector.hpp"

namespace {

int work(int seed) {
    int wrong = 0;
    for (int round = 0; round < 500; ++round) {
        const std::size_t n = 5000 + 1000 * static_cast<std::size_t>((seed + round) % 4);
        const auto value = static_cast<double>(seed * 1000 + round);
        simulation_base::FixedVector<double> v(n, value);
        v[n / 2] = value + 1.0;
        if (v[0] != value || v[n / 2] != value + 1.0) ++wrong;
    }
    return wrong;
}

}  // namespace

int main() {
    int wrong[2] = {0, 0};
    std::thread first([&] { wrong[0] = work(1); });
    std::thread second([&] { wrong[1] = work(2); });
    first.join();
    second.join();
    std::printf("wrong values: %d\n", wrong[0] + wrong[1]);
    return wrong[0] + wrong[1] == 0 ? 0 : 1;
}
