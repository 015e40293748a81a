// SPDX-License-Identifier: Apache-2.0
// Tspan: validation of the time points, copy, and the accessors.
#include "simulation_base/tspan.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Whether the modes could change a verdict on these n points: the points are
// only compared, so only a subnormal one could (denormals-are-zero), and a
// look at the bits of a few points costs less than reading the mode register
// (bench_short_calls); longer spans always enter IEEE mode.
bool modesCanMatter(const double* t, std::size_t n) {
    return n > 8 || !detail::within<detail::Compared>(t, n);
}

// The points are checked in pieces that stay in the first-level cache: where
// the constructor copies them, each piece is checked right after it is
// copied, so the check reads what the copy has just written instead of
// reading the whole copy back from memory.
constexpr std::size_t kPiece = 4096;

// Every test of the vector constructor, in its order, on the n points at
// `source`: the first fault with the index of the point that ends its step,
// or a null identifier. With `copy` not null the points are copied there,
// all of them whatever the outcome, and the tests read the copy; the
// constructor works so, diagnose() reads the caller's points alone.
//
// Valid input without NaNs is the common case: the flat scan of
// allStepsHold checks it a piece at a time, comparing no NaN, and only when
// it finds a fault or a NaN does the ordered loop run, to name the first
// fault (a comparison with a NaN raises the invalid flag only where this
// loop makes it).
Diagnosis firstFault(const double* source, double* copy, std::size_t n) {
    if (n < 2) return {message_id::kTspanTimePointsTooFew, Diagnosis::kNone};
    const double* const t = copy != nullptr ? copy : source;
    const auto copyPoints = [source, copy](std::size_t first, std::size_t last) {
        if (copy != nullptr)
            std::memcpy(copy + first, source + first, (last - first) * sizeof(double));
    };

    // The last piece and the first are copied before anything else, so the
    // direction is fixed once, from the ends, before any step is examined;
    // every point of the source is read once.
    const std::size_t lastPiece = (n - 1) / kPiece * kPiece;
    copyPoints(lastPiece, n);
    if (lastPiece != 0) copyPoints(0, kPiece);
    const double d = stepSign(t[0], t[n - 1]);

    // Steps begin .. end - 1 of each piece, step i comparing t[i - 1] and t[i].
    const auto allStepsHold = kernels::dispatch().allStepsHold;
    bool hold = true;
    for (std::size_t begin = 0; begin < n; begin += kPiece) {
        const std::size_t end = begin + kPiece < n ? begin + kPiece : n;
        if (begin != 0 && begin != lastPiece) copyPoints(begin, end);
        const std::size_t from = begin == 0 ? 0 : begin - 1;
        hold = hold && allStepsHold(t + from, end - from, d);
    }
    if (hold) return {nullptr, Diagnosis::kNone};

    for (std::size_t i = 1; i < n; ++i) {
        const double previous = t[i - 1];
        const double current = t[i];
        if (current == previous) return {message_id::kTspanTimePointsNotUnique, i};
        if (stepSign(previous, current) != d) return {message_id::kTspanTimePointsNotMonotonic, i};
    }
    return {nullptr, Diagnosis::kNone};
}

}  // namespace

// Every member that compares or subtracts points works in IEEE mode
// (inIeeeMode, ieee_mode.hpp), so that denormals-are-zero, where the caller has it on,
// cannot make a subnormal point equal to zero. The vector constructor
// obtains its block unwritten and copies the points into it as it checks
// them; a throw releases it.
Tspan::Tspan(const FixedVector<double>& timePoints)
    : timePoints_(FixedVector<double>::for_overwrite(timePoints.size())) {
    const Diagnosis fault = inIeeeModeIf(modesCanMatter(timePoints.data(), timePoints.size()), [&] {
        return firstFault(timePoints.data(), timePoints_.data(), timePoints_.size());
    });
    if (!fault.valid()) reject(fault.identifier);
}

Tspan::Diagnosis Tspan::diagnose(const FixedVector<double>& timePoints) noexcept {
    return inIeeeModeIf(modesCanMatter(timePoints.data(), timePoints.size()),
                        [&] { return firstFault(timePoints.data(), nullptr, timePoints.size()); });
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
