// SPDX-License-Identifier: Apache-2.0
// Sanitizer settings built into every test executable, so that a test run
// behaves the same under ctest, a preset or by hand: huge requests come back
// as null (the heap's documented answer) instead of aborting, and the first
// report ends the run. The sanitizer runtimes call these hooks at start-up;
// in a build without sanitizers nothing calls them. They must be visible
// to the runtime, whatever the default visibility of the build.
#include "sanitizer_options.h"

extern "C" {
__attribute__((visibility("default"))) const char*
__asan_default_options() {  // NOLINT: name fixed by the runtime
    return SIMULATION_BASE_ASAN_OPTIONS;
}
__attribute__((visibility("default"))) const char*
__ubsan_default_options() {  // NOLINT: name fixed by the runtime
    return SIMULATION_BASE_UBSAN_OPTIONS;
}
__attribute__((visibility("default"))) const char*
__tsan_default_options() {  // NOLINT: name fixed by the runtime
    return SIMULATION_BASE_TSAN_OPTIONS;
}
}
