// SPDX-License-Identifier: Apache-2.0
// Two threads that share nothing, each building, writing and dropping
// vectors of sizes the heap's cache would keep. Built with ThreadSanitizer
// against the libraries as built without it: no race may be reported, so a
// block one thread released must not reach the other through a cache whose
// synchronisation the checker cannot see. Nor may the heap keep a block for
// reuse at all: the program fails if a released block comes back with what
// was written into it.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "simulation_base/fixed_vector.hpp"
#include "vantor/aligned_heap.hpp"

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

// Whether a large block released and asked for again is the same block with
// its contents, as the heap's cache would give it; the checker's allocator
// gives fresh pages for a block of this size.
bool heapKeptTheBlock() {
    vantor::aligned_heap& heap = *vantor::aligned_heap::get_instance();
    constexpr std::size_t kBytes = std::size_t{8} << 20;
    auto* const block = static_cast<unsigned char*>(heap.allocate(kBytes));
    if (block == nullptr) return false;
    std::memset(block, 0x5a, kBytes);
    heap.release(block);
    auto* const again = static_cast<unsigned char*>(heap.allocate(kBytes));
    const bool kept = again == block && again[kBytes / 2] == 0x5a;
    heap.release(again);
    return kept;
}

}  // namespace

int main() {
    if (heapKeptTheBlock()) {
        std::printf("the heap kept a block under ThreadSanitizer\n");
        return 1;
    }
    int wrong[2] = {0, 0};
    std::thread first([&] { wrong[0] = work(1); });
    std::thread second([&] { wrong[1] = work(2); });
    first.join();
    second.join();
    std::printf("wrong values: %d\n", wrong[0] + wrong[1]);
    return wrong[0] + wrong[1] == 0 ? 0 : 1;
}
