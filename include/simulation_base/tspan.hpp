// SPDX-License-Identifier: Apache-2.0
/// \file
/// Tspan: a validated span of time points.
///
/// \code{.cpp}
///   Tspan span(0.0, 10.0);                      // forwards, distance 10
///   Tspan back(-5.0);                           // the points +0.0, -5.0: backwards
///   for (double t : span) { ... }               // size(), span[i], data() too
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
///
/// \par Defaults
/// An entry below states what differs from these: a function has no
/// precondition and makes no heap request, and one declared noexcept never
/// throws.
#ifndef SIMULATION_BASE_TSPAN_HPP
#define SIMULATION_BASE_TSPAN_HPP

#include <cstddef>
#include <cstdint>

#include "simulation_base/export.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/message_identifiers.hpp"

namespace simulation_base {

/// A validated span of at least two time points, all steps in one direction.
///
/// Every constructor obtains its storage before it looks at any value, so a
/// failing heap (vantor::bad_alloc(), passed through unchanged) is reported
/// before any rejection. A rejected span never exists: its storage is released
/// before the vantor::MessageException leaves the constructor.
///
/// There is no default constructor and no move: a moved-from span would hold
/// no points. **A move is a copy**: `std::move(span)` copies every point (a
/// heap request) and leaves the span as it was; swap(a, b) exchanges two
/// spans without a heap request.
class SIMULATION_BASE_EXPORT Tspan {
public:
    /// Where the first fault of a sequence of time points lies, as
    /// diagnose() finds it. `identifier` is null exactly when the points
    /// make a span; `index` is the point i whose step from i - 1 fails
    /// (kTspanTimePointsNotUnique, kTspanTimePointsNotMonotonic), or kNone
    /// for kTspanTimePointsTooFew and for a valid span.
    ///
    /// The index is a std::uint64_t, as SparsityPattern::Diagnosis's fields
    /// are: on every supported target it is the very type of std::size_t,
    /// so it indexes the points without a conversion.
    struct Diagnosis {
        /// The value of `index` when no point is at fault: UINT64_MAX.
        static constexpr std::uint64_t kNone = UINT64_MAX;
        /// The identifier the constructor throws, or nullptr for a valid span.
        const char* identifier;
        /// The index of the point that ends the failing step, or kNone.
        std::uint64_t index;
        /// True when there is no fault: the constructor would succeed.
        /// \remark Cost: constant time.
        constexpr bool valid() const noexcept { return identifier == nullptr; }
    };

    /// The vector constructor's tests, without building anything and
    /// without throwing: the identifier it would throw for the same points
    /// (nullptr when it would succeed) and the index of the point at fault.
    /// The constructor runs this very code on its copy, so the two never
    /// disagree. Storage errors are no part of it.
    /// \remark Cost: one forward pass, O(n), no copy.
    static Diagnosis diagnose(const FixedVector<double>& timePoints) noexcept;

    /// Copies timePoints, then validates the copy.
    ///
    /// The caller's vector is not read again. The tests, in this order:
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
    /// Explicit: a vector never turns into a span unnoticed. diagnose()
    /// tells which point is at fault.
    /// \pre none: every point is tested.
    /// \throws vantor::MessageException with kTspanTimePointsTooFew,
    ///         kTspanTimePointsNotUnique or kTspanTimePointsNotMonotonic, as
    ///         above, and four empty arguments.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc(), before
    ///         any value is looked at.
    /// \remark Cost: one heap request of n * 8 bytes (none for no points), one
    /// forward pass.
    explicit Tspan(const FixedVector<double>& timePoints);

    /// The points t0, tf.
    ///
    /// Any pair but an equal one is a span, NaNs included: the same span, or
    /// the same rejection, as the vector constructor gives for [t0, tf].
    /// \throws vantor::MessageException with kTspanTimePointsNotUnique when
    ///         t0 == tf (+0.0 and -0.0 included).
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
    /// \remark Cost: one heap request of 16 bytes.
    Tspan(double t0, double tf);

    /// The points +0.0, tf: the same as Tspan(0.0, tf).
    ///
    /// Explicit: `Tspan s = 5.0;` does not compile, `Tspan s(5.0);` does.
    /// \throws vantor::MessageException with kTspanTimePointsNotUnique when
    ///         tf == 0.0 (-0.0 included).
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
    /// \remark Cost: one heap request of 16 bytes.
    explicit Tspan(double tf);

    /// Deep copy, the same bits in storage of its own; not validated again.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc().
    /// \remark Cost: one heap request of size() * 8 bytes; O(size()) time.
    Tspan(const Tspan& other);

    /// Copy-and-swap: the source's points are copied into new storage, which
    /// then replaces the target's; the old storage is released last. When the
    /// copy fails the target is unchanged. Self-assignment does nothing and
    /// allocates nothing. Not validated again.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc(); the
    ///         target is unchanged.
    /// \remark Cost: one heap request of other.size() * 8 bytes (none for
    /// self-assignment), then one release; O(other.size()) time.
    Tspan& operator=(const Tspan& other);

    /// Releases the points.
    /// \remark Cost: one release; never throws.
    ~Tspan();

    /// Exchanges the points of the two spans without a copy: no heap request,
    /// constant time. Also as the free swap(a, b), found by argument-dependent
    /// lookup.
    /// \remark Cost: constant time.
    void swap(Tspan& other) noexcept;

    ///@{
    /// \brief The first and last points.
    /// \remark Cost: constant time.
    double first() const noexcept;
    double last() const noexcept;
    ///@}
    /// The direction: +1.0 when last() > first(), else -1.0.
    ///
    /// -1.0 also for a NaN end, and for ends that compare equal (possible only
    /// around an interior NaN, [0, NaN, 0]).
    /// \remark Cost: constant time.
    double direction() const noexcept;
    /// The distance, last() - first() with its sign bit cleared.
    ///
    /// NaN for a NaN end, +inf when the difference overflows or an end is
    /// infinite; never a negative value or a NaN with the sign bit set.
    /// \remark Cost: constant time.
    double distance() const noexcept;

    /// The number of points, at least 2.
    /// \remark Cost: constant time.
    std::size_t size() const noexcept { return timePoints_.size(); }
    /// Point i, with the bits it was built with.
    /// \pre i < size(); not tested.
    /// \remark Cost: constant time.
    double operator[](std::size_t i) const noexcept { return timePoints_[i]; }
    /// The points, read-only; never null.
    ///
    /// Valid until the span is assigned or swapped.
    /// \remark Cost: constant time.
    const double* data() const noexcept { return timePoints_.data(); }
    ///@{
    /// \brief Read-only pointers to the first point and one past the last:
    /// `for (double t : span)`.
    /// \remark Cost: constant time.
    const double* begin() const noexcept { return timePoints_.begin(); }
    const double* end() const noexcept { return timePoints_.end(); }
    ///@}

    /// All points, read-only, as the span's own vector.
    ///
    /// A reference to the span's own vector, never a
    /// copy, valid for the life of the span. Assignment to the span replaces the storage
    /// behind it: element addresses taken before it are not valid afterwards.
    /// \remark Cost: constant time, no copy.
    operator const FixedVector<double>&() const noexcept;  // NOLINT: implicit by design

private:
    FixedVector<double> timePoints_;  // the only member: nothing is cached
};

/// a.swap(b): no copy, no heap request. Found by argument-dependent lookup;
/// this, not std::move, hands a span's storage over.
/// \remark Cost: constant time.
SIMULATION_BASE_EXPORT void swap(Tspan& a, Tspan& b) noexcept;

}  // namespace simulation_base

#endif  // SIMULATION_BASE_TSPAN_HPP
