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

using detail::inIeeeMode;
using detail::inIeeeModeIf;
using detail::reject;

namespace {

// +1.0 when `to` > `from`, else -1.0: equal points and a NaN on either side
// both give -1.0, since every comparison with a NaN is false.
double stepSign(double from, double to) { return to > from ? 1.0 : -1.0; }

using Diagnosis = Tspan::Diagnosis;

// Whether the modes could change a verdict of the ordered loop on these n
// points: the points are only compared, so only a subnormal one could
// (denormals-are-zero), and a look at the bits of a few points costs less
// than reading the mode register (bench_short_calls); longer spans always
// enter IEEE mode.
bool modesCanMatter(const double* t, std::size_t n) {
    return n > 8 || !detail::within<detail::Compared>(t, n);
}

// The tests of the vector constructor, as its documentation orders them, on
// the n >= 2 points at t: the first step that fails, with its identifier.
Diagnosis orderedFault(const double* t, std::size_t n) {
    const double d = stepSign(t[0], t[n - 1]);
    for (std::size_t i = 1; i < n; ++i) {
        const double previous = t[i - 1];
        const double current = t[i];
        if (current == previous) return {message_id::kTspanTimePointsNotUnique, i};
        if (stepSign(previous, current) != d) return {message_id::kTspanTimePointsNotMonotonic, i};
    }
    return {nullptr, Diagnosis::kNone};
}

// Every test of the vector constructor, in its order, on the n points at
// `source`: the first fault with the index of the point that ends its step,
// or a null identifier. With `copy` not null the points are copied there
// (all of them, whatever the outcome) and the ordered loop reads the copy;
// the constructor works so, diagnose() reads the caller's points alone.
//
// Valid input without NaNs is the common case: the scan allStepsHold
// (kernels/scans.hpp) accepts it while it copies, in one pass that reads
// every point once, comparing the points' bits as integers: no
// floating-point mode can change those comparisons and none raises a flag,
// so that pass needs no IEEE mode. Only when it finds a fault or a NaN does
// the ordered loop run, in IEEE mode, to name the first fault (a comparison
// with a NaN raises the invalid flag exactly where this loop makes it).
Diagnosis firstFault(const double* source, double* copy, std::size_t n) {
    if (n < 2) return {message_id::kTspanTimePointsTooFew, Diagnosis::kNone};
    if (kernels::dispatch().allStepsHold(source, copy, n)) return {nullptr, Diagnosis::kNone};
    const double* const t = copy != nullptr ? copy : source;
    return inIeeeModeIf(modesCanMatter(t, n), [&] { return orderedFault(t, n); });
}

}  // namespace

// Every member that compares or subtracts points as doubles works in IEEE
// mode (inIeeeMode, ieee_mode.hpp), so that denormals-are-zero, where the
// caller has it on, cannot make a subnormal point equal to zero; the vector
// constructor's scan compares integers, which no mode affects. The vector
// constructor obtains its block unwritten and copies the points into it as
// it checks them; a throw releases it.
Tspan::Tspan(const FixedVector<double>& timePoints)
    : timePoints_(FixedVector<double>::for_overwrite(timePoints.size())) {
    const Diagnosis fault = firstFault(timePoints.data(), timePoints_.data(), timePoints_.size());
    if (!fault.valid()) reject(fault.identifier);
}

Tspan::Diagnosis Tspan::diagnose(const FixedVector<double>& timePoints) noexcept {
    return firstFault(timePoints.data(), nullptr, timePoints.size());
}

// The storage comes first, so a failing heap is reported before any value is
// looked at; the points are stored only once they have passed.
Tspan::Tspan(double t0, double tf) : timePoints_(2, 0.0) {
    if (inIeeeMode([&] { return t0 == tf; })) reject(message_id::kTspanTimePointsNotUnique);
    timePoints_[0] = t0;
    timePoints_[1] = tf;
}

// Element 0 keeps the +0.0 it was built with.
Tspan::Tspan(double tf) : timePoints_(2, 0.0) {
    if (inIeeeMode([&] { return tf == 0.0; })) reject(message_id::kTspanTimePointsNotUnique);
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
    return inIeeeMode([&] { return stepSign(first(), last()); });
}

// std::fabs clears the sign bit of every result, the NaN of inf - inf included.
double Tspan::distance() const noexcept {
    return inIeeeMode([&] { return std::fabs(last() - first()); });
}

Tspan::operator const FixedVector<double>&() const noexcept { return timePoints_; }

}  // namespace simulation_base
