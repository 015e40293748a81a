// SPDX-License-Identifier: Apache-2.0
// A length error thrown from a static destructor at exit, after the other
// static objects of this program are gone: it is still std::length_error
// with what() "vector<T> too long".
//
// The probe is constructed before every other static object of this program
// (init_priority), so its destructor runs after theirs; any object the
// library keeps for the error in this module is destroyed by then. The
// program exits with 0 only from that destructor, having seen the right
// error; a main that returns, or any other outcome, fails.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "simulation_base/fixed_vector.hpp"

namespace {

constexpr int kNotReached = 3;

struct LengthErrorAtExit {
    LengthErrorAtExit() = default;
    LengthErrorAtExit(const LengthErrorAtExit&) = delete;
    LengthErrorAtExit& operator=(const LengthErrorAtExit&) = delete;
    ~LengthErrorAtExit() {
        int status = 2;
        try {
            const simulation_base::FixedVector<double> v(std::numeric_limits<std::size_t>::max(),
                                                         0.0);
            std::puts("no exception for a vector of SIZE_MAX elements");
        } catch (const std::length_error& e) {
            status = std::strcmp(e.what(), "vector<T> too long") == 0 ? 0 : 1;
            std::printf("length error at exit: \"%s\"\n", e.what());
        } catch (...) {
            std::puts("another exception than std::length_error");
        }
        // Only after the exception is gone, so a memory checker sees no leak.
        std::fflush(stdout);
        _exit(status);
    }
};

__attribute__((init_priority(101))) LengthErrorAtExit probe;

// A length error before exit too, so that whatever the library builds for it
// in this module is built, and then destroyed before the probe runs.
[[maybe_unused]] const bool thrownBeforeExit = [] {
    try {
        const simulation_base::FixedVector<double> v(std::numeric_limits<std::size_t>::max(), 0.0);
    } catch (const std::length_error&) {
        return true;
    }
    return false;
}();

}  // namespace

int main() {
    std::puts(thrownBeforeExit ? "length error before exit: thrown"
                               : "no length error before exit");
    return kNotReached;
}
