// Tspan: a validated span of time points.
//
//   Tspan span(0.0, 10.0);                      // forwards, distance 10
//   const FixedVector<double>& t = span;        // all points, read-only
//
// A Tspan holds at least two points, no two neighbours equal (IEEE equality:
// +0.0 == -0.0, a NaN equals nothing), and every step runs in the direction
// given by its two ends: forwards when last() > first(), else backwards.
// Every point reads back with the bits the caller passed.
#ifndef SIMULATION_BASE_TSPAN_HPP
#define SIMULATION_BASE_TSPAN_HPP

#include "simulation_base/export.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/message_identifiers.hpp"

namespace simulation_base {

class SIMULATION_BASE_EXPORT Tspan {
public:
    // Copies timePoints, then validates the copy: fewer than two points throw
    // kTspanTimePointsTooFew; then, with the direction d fixed by the two ends
    // (+1.0 when last > first, else -1.0), each step i = 1 .. n - 1 in order
    // throws kTspanTimePointsNotUnique when t[i] == t[i - 1], and
    // kTspanTimePointsNotMonotonic when its sign (+1.0 when t[i] > t[i - 1],
    // else -1.0) differs from d. A storage error of the copy comes first.
    explicit Tspan(const FixedVector<double>& timePoints);

    // The points t0, tf. Throws kTspanTimePointsNotUnique when t0 == tf.
    Tspan(double t0, double tf);

    // The points +0.0, tf. Throws kTspanTimePointsNotUnique when tf == 0.0
    // (-0.0 included).
    explicit Tspan(double tf);

    // Deep copy; not validated again.
    Tspan(const Tspan& other);

    // Copy-and-swap: the target is unchanged when the copy fails.
    // Self-assignment does nothing and allocates nothing.
    Tspan& operator=(const Tspan& other);

    ~Tspan();

    double first() const noexcept;
    double last() const noexcept;
    // +1.0 when last() > first(), else -1.0 (also for a NaN end).
    double direction() const noexcept;
    // |last() - first()|, with the sign bit cleared: NaN for a NaN end.
    double distance() const noexcept;

    // All points, read-only: a reference to the span's own vector, valid for
    // the life of the span. Assignment to the span replaces the storage behind it.
    operator const FixedVector<double>&() const noexcept;  // NOLINT: implicit by design

private:
    FixedVector<double> timePoints_;
};

}  // namespace simulation_base

#endif  // SIMULATION_BASE_TSPAN_HPP
