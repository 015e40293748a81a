// SPDX-License-Identifier: Apache-2.0
// The rule a span of time points is validated by, written as a
// classification of the whole sequence rather than as the library's loop, so
// that a misreading of the rule would have to be made twice, in two different
// shapes, to go unnoticed: the fuzz target holds the library to this model.
//
//   1. Fewer than two points are too few; nothing else is looked at.
//   2. Each step (t[i-1] to t[i]) is of one kind: equal (both numbers, equal
//      under IEEE equality, so +0.0 and -0.0 are equal), rising (both
//      numbers, the second greater), or falling (the second smaller, or a NaN
//      on either side: every comparison with a NaN is false).
//   3. The ends give the direction: forwards when both are numbers and the
//      last is greater; backwards otherwise (equal ends, a NaN end).
//   4. The sequence is strictly increasing (every step rising), strictly
//      decreasing (every step falling, NaN steps included) or neither. It is
//      accepted when it is strictly increasing and runs forwards, or strictly
//      decreasing and runs backwards.
//   5. Otherwise some step is equal or runs against the ends; the earliest
//      such step decides. Within one step equality comes first, so an equal
//      step is a repeat whatever the direction.
//
// An accepted span keeps every point's bits; its direction is +1.0 forwards
// and -1.0 backwards, its distance last - first with the sign bit cleared.
#ifndef SIMULATION_BASE_TESTS_TSPAN_MODEL_HPP
#define SIMULATION_BASE_TESTS_TSPAN_MODEL_HPP

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bits.hpp"
#include "model_verdict.hpp"

namespace simulation_base::model {

using bitwise::bitsOf;
using bitwise::fromBits;

namespace text {
constexpr const char* kTooFew = "simulation_base:types:Tspan:TimePointsTooFew";
constexpr const char* kNotUnique = "simulation_base:types:Tspan:TimePointsNotUnique";
constexpr const char* kNotMonotonic = "simulation_base:types:Tspan:TimePointsNotMonotonic";
}  // namespace text

struct SpanValidation {
    Verdict verdict = Verdict::accepted;
    const char* identifier = nullptr;  // the rule that failed
};

enum class Step { equal, rising, falling };

enum class Shape { strictlyIncreasing, strictlyDecreasing, neither };

// The kind of the step from `from` to `to`, NaNs spelled out rather than left
// to the comparisons.
inline Step stepKind(double from, double to) {
    if (std::isnan(from) || std::isnan(to)) return Step::falling;
    if (to == from) return Step::equal;
    return to > from ? Step::rising : Step::falling;
}

inline bool runsForwards(double first, double last) {
    return !std::isnan(first) && !std::isnan(last) && last > first;
}

inline std::vector<Step> stepsOf(const std::vector<double>& t) {
    std::vector<Step> steps;
    for (std::size_t i = 1; i < t.size(); ++i) steps.push_back(stepKind(t[i - 1], t[i]));
    return steps;
}

inline Shape shapeOf(const std::vector<Step>& steps) {
    const auto all = [&](Step kind) {
        return std::all_of(steps.begin(), steps.end(), [&](Step s) { return s == kind; });
    };
    if (all(Step::rising)) return Shape::strictlyIncreasing;
    if (all(Step::falling)) return Shape::strictlyDecreasing;
    return Shape::neither;
}

inline SpanValidation validateSpan(const std::vector<double>& t) {
    if (t.size() < 2) return {Verdict::rejected, text::kTooFew};
    const std::vector<Step> steps = stepsOf(t);
    const bool forwards = runsForwards(t.front(), t.back());
    const Shape shape = shapeOf(steps);
    if (shape == Shape::strictlyIncreasing && forwards) return {};
    if (shape == Shape::strictlyDecreasing && !forwards) return {};

    // Rejected: the earliest equal step against the earliest step that runs
    // against the ends (a step is of one kind, so the two never coincide).
    const Step against = forwards ? Step::falling : Step::rising;
    const auto firstEqual = std::find(steps.begin(), steps.end(), Step::equal);
    const auto firstAgainst = std::find(steps.begin(), steps.end(), against);
    if (firstEqual < firstAgainst) return {Verdict::rejected, text::kNotUnique};
    return {Verdict::rejected, text::kNotMonotonic};
}

inline std::uint64_t directionBits(double first, double last) {
    return bitsOf(runsForwards(first, last) ? 1.0 : -1.0);
}

inline std::uint64_t distanceBits(double first, double last) {
    return bitsOf(last - first) & ~(std::uint64_t{1} << 63);
}

}  // namespace simulation_base::model

#endif  // SIMULATION_BASE_TESTS_TSPAN_MODEL_HPP
