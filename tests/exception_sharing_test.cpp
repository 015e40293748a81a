// SPDX-License-Identifier: Apache-2.0
// The out-of-memory exception, thrown inside the library, caught here through
// clone_base: the base by which Boost copies an exception (what
// boost::current_exception relies on). This file names only clone_base, never
// the exception's own type, so the catch matches only when the library shares
// clone_base's type information with this program. libstdc++ compares type
// information by name and matches either way; libc++ compares addresses.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include <boost/exception/exception.hpp>

#include "simulation_base/tspan.hpp"
#include "test_heap.hpp"
#include "test_names.hpp"

namespace {

TEST(ExceptionSharing, OutOfMemoryFromTheLibraryIsCopiedThroughCloneBase) {
    simulation_base::testing::TestHeap heap;
    heap.failAll(true);
    bool caught = false;
    try {
        const simulation_base::Tspan span(0.0, 1.0);  // its storage is refused inside the library
    } catch (const boost::exception_detail::clone_base& e) {
        caught = true;
        const std::unique_ptr<const boost::exception_detail::clone_base> copy(e.clone());
        EXPECT_NE(dynamic_cast<const std::bad_alloc*>(copy.get()), nullptr);
    }
    EXPECT_TRUE(caught);
}

}  // namespace
