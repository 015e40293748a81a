// SPDX-License-Identifier: Apache-2.0
// Which run-time checker a test program is built with or runs under: the
// sanitizers as the compiler announces them (GCC's __SANITIZE_*__, Clang's
// __has_feature), for the preprocessor, and valgrind, asked at run time.
//   SIMULATION_BASE_TEST_ASAN       built with AddressSanitizer
//   SIMULATION_BASE_TEST_TSAN       built with ThreadSanitizer
//   SIMULATION_BASE_TEST_SANITIZED  either of them
#ifndef SIMULATION_BASE_TESTS_CHECKERS_HPP
#define SIMULATION_BASE_TESTS_CHECKERS_HPP

#if defined(__SANITIZE_ADDRESS__)
#define SIMULATION_BASE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMULATION_BASE_TEST_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define SIMULATION_BASE_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SIMULATION_BASE_TEST_TSAN 1
#endif
#endif

#if defined(SIMULATION_BASE_TEST_ASAN) || defined(SIMULATION_BASE_TEST_TSAN)
#define SIMULATION_BASE_TEST_SANITIZED 1
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace simulation_base::testing {

// True when the program runs under valgrind (which replaces the C library's
// allocation functions and reports some deliberate faults itself).
inline bool underValgrind() {
#if defined(RUNNING_ON_VALGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

}  // namespace simulation_base::testing

// For the test files, unqualified (see test_names.hpp).
using simulation_base::testing::underValgrind;

#endif  // SIMULATION_BASE_TESTS_CHECKERS_HPP
