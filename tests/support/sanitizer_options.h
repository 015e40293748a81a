/* SPDX-License-Identifier: Apache-2.0 */
/* The sanitizer settings of every program the tests and fuzz targets run,
 * written once: huge requests come back as null (the heap's documented
 * answer) instead of aborting, and the first report ends the run. The test
 * programs and fuzz targets build them in (sanitizer_defaults.cpp, the fuzz
 * set-up); tests/CMakeLists.txt reads this file for the environment of the
 * programs the packaging and checker tests build. One definition a line. */
#ifndef SIMULATION_BASE_TESTS_SANITIZER_OPTIONS_H
#define SIMULATION_BASE_TESTS_SANITIZER_OPTIONS_H
#define SIMULATION_BASE_ASAN_OPTIONS "allocator_may_return_null=1:halt_on_error=1:detect_leaks=1"
#define SIMULATION_BASE_UBSAN_OPTIONS "halt_on_error=1:print_stacktrace=1"
#define SIMULATION_BASE_TSAN_OPTIONS "allocator_may_return_null=1:halt_on_error=1:second_deadlock_stack=1"
#endif
