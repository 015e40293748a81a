// SPDX-License-Identifier: Apache-2.0
// Uses the installed library the way a caller's module does, and fails with a
// non-zero status when anything does not behave as documented.
#include <cstdio>
#include <cstring>

#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/message_identifiers.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "simulation_base/version.hpp"
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"

// Whatever the package's compile flags hold, the consumer keeps the standard
// it was compiled for.
#if defined(CONSUMER_EXPECTED_CPLUSPLUS) && __cplusplus != CONSUMER_EXPECTED_CPLUSPLUS
#error "the package's compile flags changed the consumer's C++ standard"
#endif

namespace {

// Refuses every request, to provoke the out-of-memory exception.
class EmptyHeap final : public vantor::aligned_heap {
public:
    void* allocate(std::size_t) override { return nullptr; }
};

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

}  // namespace

int main() {
    using simulation_base::FixedVector;
    using simulation_base::SparsityPattern;

    FixedVector<std::int64_t> ir(2, 0);
    FixedVector<std::int64_t> jc(3, 0);
    ir[1] = 1;
    jc[1] = 1;
    jc[2] = 2;
    const SparsityPattern p(2, 2, ir, jc);
    check(p.nnz() == 2 && !p.isFull(), "a valid pattern");

    bool caughtMessage = false;
    try {
        jc[0] = 1;
        const SparsityPattern bad(2, 2, ir, jc);
    } catch (const vantor::MessageException& e) {
        caughtMessage =
            e.identifier() == simulation_base::message_id::kSparsityPatternColumnIndexNotStartingWithZero &&
            std::strcmp(e.what(), "simulation_base:types:SparsityPattern:ColumnIndexNotStartingWithZero") == 0;
    }
    check(caughtMessage, "MessageException caught by exact type with its identifier");

    bool caughtOutOfMemory = false;
    EmptyHeap empty;
    vantor::aligned_heap* const previous = vantor::aligned_heap::set_instance(&empty);
    try {
        const FixedVector<double> v(3, 1.0);
    } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        caughtOutOfMemory = true;
    }
    // The same exception thrown inside the library: it matches only where
    // this program and the library share its type information.
    bool caughtFromLibrary = false;
    try {
        const simulation_base::Tspan span(0.0, 1.0);
    } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        caughtFromLibrary = true;
    }
    vantor::aligned_heap::set_instance(previous);
    check(caughtOutOfMemory, "the out-of-memory exception caught by exact type");
    check(caughtFromLibrary, "the library's out-of-memory exception caught by exact type");

    const FixedVector<double> x(4, 3.0);
    check(simulation_base::dvdot(x, x) == 36.0, "a kernel");

    // The library found at run time is the one these headers describe.
    check(std::strcmp(simulation_base::version(), SIMULATION_BASE_VERSION_STRING) == 0 &&
              simulation_base::version_number() == SIMULATION_BASE_VERSION,
          "the loaded library has the version of the headers");

    if (failures == 0) std::printf("consumer: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
