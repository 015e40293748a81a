// SPDX-License-Identifier: Apache-2.0
// Tspan: validation of the time points, copy, and the accessors.
#include "simulation_base/tspan.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "ieee_mode.hpp"
#include "kernels/dispatch.hpp"
#include "messages.hpp"

namespace simulation_base {

using detail::IeeeMode;
using detail::reject;

namespace {

// +1.0 when `to` > `from`, else -1.0: equal points and a NaN on either side
// both give -1.0, since every comparison with a NaN is false.
double stepSign(double from, double to) { return to > from ? 1.0 : -1.0; }

using Diagnosis = Tspan::Diagnosis;

// Every test of the vector constructor, in its order, on t[0 .. n - 1]: the
// first fault with the index of the point that ends its step, or a null
// identifier. The constructor and diagnose() both answer through this
// function. Valid input without NaNs is the common case: the flat scan of
// allStepsHold checks it all at once, comparing no NaN, and only when it
// finds a fault or a NaN does the ordered loop run, to name the first fault
// (a comparison with a NaN raises the invalid flag only where this loop
// makes it).
Diagnosis firstFault(const double* t, std::size_t n) {
    if (n < 2) return {message_id::kTspanTimePointsTooFew, Diagnosis::kNone};

    // Fixed once, from the ends, before any step is examined.
    const double d = stepSign(t[0], t[n - 1]);
    if (kernels::dispatch().allStepsHold(t, n, d)) return {nullptr, Diagnosis::kNone};

    for (std::size_t i = 1; i < n; ++i) {
        const double previous = t[i - 1];
        const double current = t[i];
        if (current == previous) return {message_id::kTspanTimePointsNotUnique, i};
        if (stepSign(previous, current) != d) return {message_id::kTspanTimePointsNotMonotonic, i};
    }
    return {nullptr, Diagnosis::kNone};
}

}  // namespace

// Every member that compares or subtracts points holds an IeeeMode
// (ieee_mode.hpp), so that denormals-are-zero, where the caller has it on,
// cannot make a subnormal point equal to zero.
Tspan::Tspan(const FixedVector<double>& timePoints) : timePoints_(timePoints) {
    const IeeeMode ieee;
    // Every test reads the copy; a throw releases it.
    const Diagnosis fault = firstFault(timePoints_.data(), timePoints_.size());
    if (!fault.valid()) reject(fault.identifier);
}

Tspan::Diagnosis Tspan::diagnose(const FixedVector<double>& timePoints) noexcept {
    const IeeeMode ieee;
    return firstFault(timePoints.data(), timePoints.size());
}

// The storage comes first, so a failing heap is reported before any value is
// looked at; the points are stored only once they have passed.
Tspan::Tspan(double t0, double tf) : timePoints_(2, 0.0) {
    const IeeeMode ieee;
    if (t0 == tf) reject(message_id::kTspanTimePointsNotUnique);
    timePoints_[0] = t0;
    timePoints_[1] = tf;
}

// Element 0 keeps the +0.0 it was built with.
Tspan::Tspan(double tf) : timePoints_(2, 0.0) {
    const IeeeMode ieee;
    if (tf == 0.0) reject(message_id::kTspanTimePointsNotUnique);
    timePoints_[1] = tf;
}

Tspan::Tspan(const Tspan& other) = default;

// FixedVector's assignment is copy-and-swap with a self-assignment test, and
// the vector is the only member: the same guarantees hold for the span.
Tspan& Tspan::operator=(const Tspan& other) {
    timePoints_ = other.timePoints_;
    return *this;
}

Tspan::~Tspan() = default;

void Tspan::swap(Tspan& other) noexcept { timePoints_.swap(other.timePoints_); }

void swap(Tspan& a, Tspan& b) noexcept { a.swap(b); }

double Tspan::first() const noexcept { return timePoints_.front(); }

double Tspan::last() const noexcept { return timePoints_.back(); }

double Tspan::direction() const noexcept {
    const IeeeMode ieee;
    return IeeeMode::computed(stepSign(first(), last()));
}

// std::fabs clears the sign bit of every result, the NaN of inf - inf included.
double Tspan::distance() const noexcept {
    const IeeeMode ieee;
    return IeeeMode::computed(std::fabs(last() - first()));
}

Tspan::operator const FixedVector<double>&() const noexcept { return timePoints_; }

}  // namespace simulation_base
