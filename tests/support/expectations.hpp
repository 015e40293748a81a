// SPDX-License-Identifier: Apache-2.0
// Shared assertions: "throws MessageException with this identifier", "throws
// the out-of-memory exception", "every block released once", and the sweep
// that fails every heap request of an operation in turn.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_EXPECTATIONS_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_EXPECTATIONS_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "test_heap.hpp"
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"

namespace simulation_base::testing {

// Success when `operation` throws vantor::MessageException whose identifier
// is the pointer `identifier` (the library's constant) and whose four
// arguments are empty.
inline ::testing::AssertionResult throwsMessage(const std::function<void()>& operation,
                                                const char* identifier) {
    try {
        operation();
    } catch (const vantor::MessageException& e) {
        if (e.identifier() != identifier) {
            return ::testing::AssertionFailure()
                   << "threw \"" << e.identifier() << "\", expected \"" << identifier << "\"";
        }
        for (std::size_t i = 0; i < vantor::MessageException::argument_count; ++i) {
            if (!e.argument(i).empty()) {
                return ::testing::AssertionFailure()
                       << "argument " << i << " is \"" << e.argument(i) << "\", expected empty";
            }
        }
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "threw another exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "threw nothing, expected \"" << identifier << "\"";
}

#define EXPECT_THROWS_MESSAGE(statement, identifier) \
    EXPECT_TRUE(::simulation_base::testing::throwsMessage([&] { statement; }, identifier))

// Success when `operation` throws the out-of-memory exception of the
// foundation library, caught by its exact type.
inline ::testing::AssertionResult throwsOutOfMemory(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
        return ::testing::AssertionSuccess();
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "threw another exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "threw nothing, expected the out-of-memory exception";
}

#define EXPECT_THROWS_OUT_OF_MEMORY(statement) \
    EXPECT_TRUE(::simulation_base::testing::throwsOutOfMemory([&] { statement; }))

// Success when `operation` throws std::length_error whose what() is
// "vector<T> too long", the error of a count beyond the longest vector.
inline ::testing::AssertionResult throwsLengthError(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::length_error& e) {
        if (std::strcmp(e.what(), "vector<T> too long") == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "length_error \"" << e.what() << "\"";
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "threw another exception: " << e.what();
    }
    return ::testing::AssertionFailure() << "threw nothing, expected a length error";
}

#define EXPECT_THROWS_LENGTH_ERROR(statement) \
    EXPECT_TRUE(::simulation_base::testing::throwsLengthError([&] { statement; }))

// Success when every block `heap` handed out has been released, each once:
// what a refused input or a failed heap request must leave behind.
inline ::testing::AssertionResult allReleased(const TestHeap& heap) {
    if (heap.outstanding() == 0 && heap.badReleases() == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << heap.outstanding() << " blocks outstanding, "
                                         << heap.badReleases() << " bad releases";
}

// Runs `operation` with its k-th heap request refused, for k = 1, 2, ...
// until it completes. After each refusal it checks that the out-of-memory
// exception came out, that every block obtained meanwhile was released, and
// then calls `afterFailure` (for checks that operands or an assignment
// target are unchanged). Returns the number of heap requests of the run that
// completed. Blocks that outlive `operation` must be owned outside it.
std::size_t sweepHeapFailures(
    TestHeap& heap, const std::function<void()>& operation,
    const std::function<void()>& afterFailure = [] {});

}  // namespace simulation_base::testing

#endif  // SIMULATION_BASE_TESTS_SUPPORT_EXPECTATIONS_HPP
