// SPDX-License-Identifier: Apache-2.0
// Command-line numbers for the example programs, read strictly: the whole
// text must be a number (strtoll / strtod with an end pointer and errno), a
// count must lie in its stated range, and a time must be finite. Each reader
// prints what was wrong and returns false; the caller exits with kBadInput.
#ifndef SIMULATION_BASE_EXAMPLES_ARGUMENTS_HPP
#define SIMULATION_BASE_EXAMPLES_ARGUMENTS_HPP

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace example {

// Exit codes: 2 for input the example refuses itself, 1 for input the library
// rejects (or any other failure).
constexpr int kBadInput = 2;
constexpr int kRejected = 1;

// A whole number in min .. max, written in decimal.
inline bool read_count(const char* text, const char* what, long long min, long long max,
                       long long& value) {
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "%s: \"%s\" is not a whole number\n", what, text);
        return false;
    }
    if (errno == ERANGE || parsed < min || parsed > max) {
        std::fprintf(stderr, "%s: %s is outside %lld .. %lld\n", what, text, min, max);
        return false;
    }
    value = parsed;
    return true;
}

// A finite floating-point number. NaN and infinities are refused here, before
// any span is built: a span accepts them, but no step count follows from them.
inline bool read_time(const char* text, const char* what, double& value) {
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text, &end);
    if (end == text || *end != '\0') {
        std::fprintf(stderr, "%s: \"%s\" is not a number\n", what, text);
        return false;
    }
    if (!std::isfinite(parsed) || errno == ERANGE) {
        std::fprintf(stderr, "%s: %s is not a finite number of ordinary size\n", what, text);
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace example

#endif  // SIMULATION_BASE_EXAMPLES_ARGUMENTS_HPP
