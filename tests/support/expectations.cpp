// SPDX-License-Identifier: Apache-2.0
#include "expectations.hpp"

namespace simulation_base::testing {

// Each pass arms one refusal, runs the operation, disarms the heap and judges the run by the
// heap's own counts. An operation that makes three requests and gives up at a refusal fails for k
// = 1, 2 and 3, then completes at k = 4, and 3 is returned.
std::size_t sweepHeapFailures(TestHeap& heap, const std::function<void()>& operation,
                              const std::function<void()>& afterFailure) {
    // A bound well above any operation's request count, so a fault that
    // makes an operation retry forever ends the test instead of hanging.
    constexpr std::size_t kMaxRequests = 1000;
    for (std::size_t k = 1; k <= kMaxRequests; ++k) {
        SCOPED_TRACE("heap request " + std::to_string(k) + " refused");
        const std::size_t before = heap.outstanding();
        // requestCount() counts recorded events, so they must start empty for the count to compare
        // with k.
        heap.clearEvents();
        heap.failRequest(k);
        bool completed = false;
        try {
            operation();
            completed = true;
        } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        } catch (...) {
            heap.failRequest(0);
            ADD_FAILURE() << "an exception other than the out-of-memory exception";
            return 0;
        }
        // A run that completed before reaching request k leaves the refusal pending, and it would
        // hit a later request.
        heap.failRequest(0);
        const std::size_t requests = heap.requestCount();
        if (completed) {
            EXPECT_LT(requests, k) << "completed although request " << k << " was refused";
            return requests;
        }
        EXPECT_EQ(heap.outstanding(), before) << "blocks leaked";
        EXPECT_EQ(heap.badReleases(), 0u);
        EXPECT_EQ(requests, k) << "requests went on after the refusal";
        afterFailure();
        // A fatal assertion in afterFailure returns only from that callback, so the sweep must
        // stop itself.
        if (::testing::Test::HasFatalFailure()) return 0;
    }
    ADD_FAILURE() << "still failing after " << kMaxRequests << " refused requests";
    return 0;
}

}  // namespace simulation_base::testing
