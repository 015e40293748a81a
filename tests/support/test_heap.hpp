// SPDX-License-Identifier: Apache-2.0
// A counting and failing heap for tests.
//
// While a TestHeap exists it is the process-wide aligned heap: it records
// every request and release, forwards them to the heap it replaced, and can
// refuse chosen requests. It is removed again when it is destroyed.
//
// Every block it hands out is followed by a guard region of kGuardBytes
// bytes of a known pattern, checked when the block is released (and, for
// blocks still outstanding, when the heap is removed): a write past the end
// of a block fails the running test, naming the block, in every build and on
// every CPU or emulator, not only under a memory checker. Under ASan and
// valgrind the guard is also marked inaccessible, so they still report the
// faulty access itself. Blocks from before installation carry no guard and
// are forwarded unchecked.
//
//   TestHeap heap;
//   FixedVector<double> v(3, 1.0);
//   EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24}));
#ifndef SIMULATION_BASE_TESTS_SUPPORT_TEST_HEAP_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_TEST_HEAP_HPP

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "vantor/aligned_heap.hpp"

namespace simulation_base::testing {

struct HeapEvent {
    enum class Kind { request, release };
    Kind kind;
    std::size_t bytes;  // requests only
    void* block;        // the block handed out (null for a refused request) or released

    friend bool operator==(const HeapEvent& a, const HeapEvent& b) {
        return a.kind == b.kind && a.bytes == b.bytes && a.block == b.block;
    }
};

class TestHeap final : public vantor::aligned_heap {
public:
    /// The guard after every block: enough for a vector kernel's widest store
    /// (an AVX-512 register) to land wholly inside it.
    static constexpr std::size_t kGuardBytes = 64;

    TestHeap();
    ~TestHeap() override;
    TestHeap(const TestHeap&) = delete;
    TestHeap& operator=(const TestHeap&) = delete;

    void* allocate(std::size_t bytes) override;
    void release(void* block) override;

    // Refuse the k-th request from now on (k = 1 is the next one); 0 refuses none.
    void failRequest(std::size_t k);
    // Refuse every request while set.
    void failAll(bool on);
    // Forget the recorded events; outstanding blocks stay outstanding.
    void clearEvents();

    std::vector<HeapEvent> events() const;
    // The byte counts of the requests recorded, in order.
    std::vector<std::size_t> requestSizes() const;
    std::size_t requestCount() const;
    std::size_t releaseCount() const;
    // Blocks handed out by this heap and not yet released.
    std::size_t outstanding() const;
    // Releases of a block that this heap has not handed out, or twice.
    // Blocks from before installation are forwarded but not counted here.
    std::size_t badReleases() const;

private:
    mutable std::mutex mutex_;
    vantor::aligned_heap* previous_;
    std::vector<HeapEvent> events_;
    struct Guarded {
        std::size_t bytes;     // as asked for; the guard follows them
        std::uint64_t serial;  // picks the guard's pattern
    };
    std::map<void*, Guarded> live_;  // outstanding blocks
    std::set<void*> released_;
    std::size_t requestsSinceArm_ = 0;
    std::size_t failAt_ = 0;
    bool failAll_ = false;
    std::size_t badReleases_ = 0;
};

}  // namespace simulation_base::testing

#endif  // SIMULATION_BASE_TESTS_SUPPORT_TEST_HEAP_HPP
