// SPDX-License-Identifier: Apache-2.0
// Tspan: validation of the time points, copy, and the accessors.
#include "simulation_base/tspan.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/dispatch.hpp"
#include "messages.hpp"

namespace simulation_base {

using detail::reject;

namespace {

// +1.0 when `to` > `from`, else -1.0: equal points and a NaN on either side
// both give -1.0, since every comparison with a NaN is false.
double stepSign(double from, double to) { return to > from ? 1.0 : -1.0; }

// The points are copied and checked in pieces that stay in the first-level
// cache, so the check reads what the copy has just written instead of
// reading the whole copy back from memory.
constexpr std::size_t kPiece = 4096;

// Copies points first .. last - 1 of `from` to `to`.
void copyPoints(const double* from, double* to, std::size_t first, std::size_t last) {
    std::memcpy(to + first, from + first, (last - first) * sizeof(double));
}

}  // namespace

Tspan::Tspan(const FixedVector<double>& timePoints)
    : timePoints_(timePoints.size(), detail::LeaveUninitialized{}) {
    // Every test reads the copy; a throw releases it.
    const std::size_t n = timePoints_.size();
    if (n < 2) reject(message_id::kTspanTimePointsTooFew);
    const double* const source = timePoints.data();
    double* const t = timePoints_.data();

    // The last piece and the first are copied before anything else, so the
    // direction is fixed once, from the ends of the copy, before any step is
    // examined; every point of the caller's vector is read once.
    const std::size_t lastPiece = (n - 1) / kPiece * kPiece;
    copyPoints(source, t, lastPiece, n);
    if (lastPiece != 0) copyPoints(source, t, 0, kPiece);
    const double d = stepSign(t[0], t[n - 1]);

    // Steps begin .. end - 1 of each piece, step i comparing t[i - 1] and t[i].
    // Valid input, the common case, needs only the flat scan.
    const auto allStepsHold = kernels::dispatch().allStepsHold;
    bool hold = true;
    for (std::size_t begin = 0; begin < n; begin += kPiece) {
        const std::size_t end = begin + kPiece < n ? begin + kPiece : n;
        if (begin != 0 && begin != lastPiece) copyPoints(source, t, begin, end);
        const std::size_t from = begin == 0 ? 0 : begin - 1;
        hold = hold && allStepsHold(t + from, end - from, d);
    }
    if (hold) return;

    // Some step fails: the ordered loop finds the first and names its fault.
    for (std::size_t i = 1; i < n; ++i) {
        const double previous = timePoints_[i - 1];
        const double current = timePoints_[i];
        if (current == previous) reject(message_id::kTspanTimePointsNotUnique);
        if (stepSign(previous, current) != d) reject(message_id::kTspanTimePointsNotMonotonic);
    }
}

// The storage comes first, so a failing heap is reported before any value is
// looked at; the points are stored only once they have passed.
Tspan::Tspan(double t0, double tf) : timePoints_(2, 0.0) {
    if (t0 == tf) reject(message_id::kTspanTimePointsNotUnique);
    timePoints_[0] = t0;
    timePoints_[1] = tf;
}

// Element 0 keeps the +0.0 it was built with.
Tspan::Tspan(double tf) : timePoints_(2, 0.0) {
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

double Tspan::first() const noexcept { return timePoints_.front(); }

double Tspan::last() const noexcept { return timePoints_.back(); }

double Tspan::direction() const noexcept { return stepSign(first(), last()); }

// std::fabs clears the sign bit of every result, the NaN of inf - inf included.
double Tspan::distance() const noexcept { return std::fabs(last() - first()); }

Tspan::operator const FixedVector<double>&() const noexcept { return timePoints_; }

}  // namespace simulation_base
