// SPDX-License-Identifier: Apache-2.0
/// \file
/// Tspan: a validated span of time points.
///
/// \code{.cpp}
///   Tspan span(0.0, 10.0);                      // forwards, distance 10
///   Tspan back(-5.0);                           // the points +0.0, -5.0: backwards
///   const FixedVector<double>& t = span;        // all points, read-only
/// \endcode
///
/// A Tspan holds at least two points, no two neighbours equal (IEEE equality:
/// +0.0 == -0.0, a NaN equals nothing), and every step runs in the direction
/// given by its two ends: forwards when last() > first(), else backwards.
/// Because every comparison with a NaN is false, a step into or out of a NaN
/// counts as backwards, and a NaN at either end makes the span backwards:
/// [2, NaN, 0] and [NaN, NaN] are spans, [0, NaN, 2] is not.
///
/// The constructors, direction() and distance() work with flush-to-zero and
/// denormals-are-zero off, whatever the calling thread has on (so 5e-324 is
/// not 0.0 to them); distance() rounds in the current rounding mode. The
/// vector constructor raises the invalid flag (or traps, where FE_INVALID is
/// unmasked) only where its ordered rule compares a NaN: [0, 1, 0.5, NaN, 2]
/// is rejected at step 2 and raises nothing.
///
/// A span is validated once, when it is built; afterwards its points change
/// only by assigning another span. Every point reads back with the bits the
/// caller passed, signed zeros and NaN payloads included.
#ifndef SIMULATION_BASE_TSPAN_HPP
#define SIMULATION_BASE_TSPAN_HPP

#include "simulation_base/export.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/message_identifiers.hpp"

namespace simulation_base {

/// Every constructor obtains its storage before it looks at any value, so a
/// failing heap (vantor::bad_alloc(), passed through unchanged) is reported
/// before any rejection. A rejected span never exists: its storage is released
/// before the vantor::MessageException leaves the constructor.
///
/// There is no default constructor and no move: a moved-from span would hold
/// no points. Moving a span copies it.
class SIMULATION_BASE_EXPORT Tspan {
public:
    /// Copies timePoints, then validates the copy (the caller's vector is not
    /// read again), in this order:
    ///   1. fewer than two points: kTspanTimePointsTooFew;
    ///   2. the direction d is fixed from the two ends: +1.0 when
    ///      t[n - 1] > t[0], else -1.0;
    ///   3. for each step i = 1 .. n - 1 in turn, the first that fails decides:
    ///      t[i] == t[i - 1]: kTspanTimePointsNotUnique; else its sign (+1.0
    ///      when t[i] > t[i - 1], else -1.0) differs from d:
    ///      kTspanTimePointsNotMonotonic.
    ///
    /// So [1, 2, 1, 1] is not monotonic (step 1 rises, the ends give -1.0), and
    /// [1, 0, 1] fails at step 2. Without NaNs exactly the strictly increasing
    /// and strictly decreasing sequences pass.
    /// Cost: one heap request of n * 8 bytes, one forward pass.
    /// Explicit: a vector never turns into a span unnoticed.
    explicit Tspan(const FixedVector<double>& timePoints);

    /// The points t0, tf. Throws kTspanTimePointsNotUnique when t0 == tf
    /// (+0.0 and -0.0 included); any other pair is a span, NaNs included.
    /// The same span, or the same rejection, as the vector constructor gives
    /// for [t0, tf]. Cost: one heap request of 16 bytes.
    Tspan(double t0, double tf);

    /// The points +0.0, tf. Throws kTspanTimePointsNotUnique when tf == 0.0
    /// (-0.0 included). The same as Tspan(0.0, tf).
    /// Explicit: `Tspan s = 5.0;` does not compile, `Tspan s(5.0);` does.
    explicit Tspan(double tf);

    /// Deep copy, the same bits in storage of its own; not validated again.
    Tspan(const Tspan& other);

    /// Copy-and-swap: the source's points are copied into new storage, which
    /// then replaces the target's; the old storage is released last. When the
    /// copy fails the target is unchanged. Self-assignment does nothing and
    /// allocates nothing. Not validated again.
    Tspan& operator=(const Tspan& other);

    ~Tspan();

    ///@{
    /// The first and last points. Constant time, no heap call.
    double first() const noexcept;
    double last() const noexcept;
    ///@}
    /// +1.0 when last() > first(), else -1.0: also for a NaN end, and for ends
    /// that compare equal (possible only around an interior NaN, [0, NaN, 0]).
    double direction() const noexcept;
    /// last() - first() with its sign bit cleared: NaN for a NaN end, +inf when
    /// the difference overflows or an end is infinite; never a negative value
    /// or a NaN with the sign bit set.
    double distance() const noexcept;

    /// All points, read-only: a reference to the span's own vector, never a
    /// copy, valid for the life of the span. The only way to read the count
    /// and the interior points. Assignment to the span replaces the storage
    /// behind it: element addresses taken before it are not valid afterwards.
    operator const FixedVector<double>&() const noexcept;  // NOLINT: implicit by design

private:
    FixedVector<double> timePoints_;  // the only member: nothing is cached
};

}  // namespace simulation_base

#endif  // SIMULATION_BASE_TSPAN_HPP
