// SPDX-License-Identifier: Apache-2.0
// The rule a span of time points is validated by, written out plainly: the
// fuzz target holds the library to this model.
//
// Fewer than two points are too few. The direction is forwards exactly when
// the last point is above the first (IEEE comparison: a NaN end, or equal
// ends, make it backwards). Then, step by step from the first, a step whose
// two points compare equal is a repeat, and a step that rises while the span
// runs backwards, or does not rise while it runs forwards, runs against the
// span; the first such step decides, and a repeat is tested before direction.
// An accepted span keeps every point's bits; its direction is +1.0 forwards
// and -1.0 backwards, its distance last - first with the sign bit cleared.
#ifndef SIMULATION_BASE_FUZZ_TSPAN_MODEL_HPP
#define SIMULATION_BASE_FUZZ_TSPAN_MODEL_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model_verdict.hpp"

namespace simulation_base::fuzz::model {

namespace text {
constexpr const char* kTooFew = "simulation_base:types:Tspan:TimePointsTooFew";
constexpr const char* kNotUnique = "simulation_base:types:Tspan:TimePointsNotUnique";
constexpr const char* kNotMonotonic = "simulation_base:types:Tspan:TimePointsNotMonotonic";
}  // namespace text

struct SpanValidation {
    Verdict verdict = Verdict::accepted;
    const char* identifier = nullptr;  // the rule that failed
};

inline SpanValidation validateSpan(const std::vector<double>& t) {
    if (t.size() < 2) return {Verdict::rejected, text::kTooFew};
    const bool forwards = t.back() > t.front();
    for (std::size_t i = 1; i < t.size(); ++i) {
        if (t[i] == t[i - 1]) return {Verdict::rejected, text::kNotUnique};
        const bool rises = t[i] > t[i - 1];
        if (rises != forwards) return {Verdict::rejected, text::kNotMonotonic};
    }
    return {};
}

inline std::uint64_t bitsOf(double x) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline std::uint64_t directionBits(double first, double last) {
    return bitsOf(last > first ? 1.0 : -1.0);
}

inline std::uint64_t distanceBits(double first, double last) {
    return bitsOf(last - first) & ~(std::uint64_t{1} << 63);
}

}  // namespace simulation_base::fuzz::model

#endif  // SIMULATION_BASE_FUZZ_TSPAN_MODEL_HPP
