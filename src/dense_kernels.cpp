// SPDX-License-Identifier: Apache-2.0
// The dense kernels on FixedVector<double>: the size test, then the path
// that the dispatch table chose for the running CPU, in IEEE mode.
#include "simulation_base/dense_kernels.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "ieee_mode.hpp"
#include "kernels/dispatch.hpp"
#include "kernels/paths.hpp"
#include "messages.hpp"

namespace simulation_base {

void throwInconsistentSizeException() { detail::reject(message_id::kFixedVectorInconsistentSize); }

namespace {

void requireSameSize(const FixedVector<double>& x, const FixedVector<double>& y) {
    if (x.size() != y.size()) throwInconsistentSizeException();
}

using detail::inIeeeMode;
using detail::inIeeeModeIf;
using kernels::dispatch;

using detail::Compared;
using detail::Divisor;
using detail::Multiplied;
using detail::within;

// Up to so many elements an entry point looks at its operands' bits
// (detail::within) to see whether a mode could change its result, and only
// where one could does it enter IEEE mode; longer calls, where the read of
// the mode register costs less than the look or is lost in the work, always
// enter it (bench_short_calls measures both). An operand that is only
// compared takes one comparison an element, one computed with two.
template <class Range>
constexpr std::size_t kScreened = std::is_same_v<Range, Compared> ? 8 : 4;

// Whether the modes could matter to a call on these n-element operands:
// when n is past the screened length, or some operand lies outside the range
// that its kernel's reasoning needs (ieee_mode.hpp).
template <class XRange, class YRange = XRange>
bool modesCanMatter(std::size_t n, const double* x, const double* y = nullptr) {
    if (n > kScreened<XRange>) return true;
    return !within<XRange>(x, n) || (y != nullptr && !within<YRange>(y, n));
}

}  // namespace

// Each kernel works in IEEE mode (ieee_mode.hpp): flush-to-zero and
// denormals-are-zero, when the caller's thread has them on, are off for the
// call, so the bits are those of the default mode in the current rounding
// mode. Short calls whose operands show that no mode could matter run in the
// caller's mode as it is (modesCanMatter). dvpow always enters IEEE mode:
// pow's own intermediate results may be subnormal whatever its operands.

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    inIeeeModeIf(modesCanMatter<Multiplied, Divisor>(x.size(), x.data(), y.data()),
                 [&] { dispatch().divide(x.data(), y.data(), x.size()); });
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
void dvinv(FixedVector<double>& x) {
    inIeeeModeIf(modesCanMatter<Divisor>(x.size(), x.data()),
                 [&] { dispatch().invert(x.data(), x.size()); });
}

// x[i] = pow(x[i], p), i = 0 .. n - 1
void dvpow(FixedVector<double>& x, double p) {
    inIeeeMode([&] { kernels::common::power(x.data(), x.size(), p); });
}

// x[i] = x[i] with bit 63 cleared, i = 0 .. n - 1. Integer work on the bits
// alone, which no floating-point mode touches, so it runs in the caller's
// mode.
void dvabs(FixedVector<double>& x) { dispatch().absolute(x.data(), x.size()); }

// y[i] = x[i] if x[i] > y[i], i = 0 .. n - 1
void dvmax(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    inIeeeModeIf(modesCanMatter<Compared>(x.size(), x.data(), y.data()),
                 [&] { dispatch().maximum(x.data(), y.data(), x.size()); });
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    inIeeeModeIf(
        !within<Multiplied>(&a, 1) || modesCanMatter<Multiplied>(x.size(), x.data(), y.data()),
        [&] { dispatch().axpy(a, x.data(), y.data(), x.size()); });
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    return inIeeeModeIf(modesCanMatter<Multiplied>(x.size(), x.data(), y.data()),
                        [&] { return kernels::common::dot(x.data(), y.data(), y.size()); });
}

// sqrt(dvdot(x, x))
double dvnrm2(const FixedVector<double>& x) {
    return inIeeeModeIf(modesCanMatter<Multiplied>(x.size(), x.data()), [&] {
        return std::sqrt(kernels::common::dot(x.data(), x.data(), x.size()));
    });
}

// m = +0.0; m = |x[i]| unless m > |x[i]|, i = 0 .. n - 1
double dvnrminf(const FixedVector<double>& x) {
    return inIeeeModeIf(modesCanMatter<Compared>(x.size(), x.data()),
                        [&] { return dispatch().normInf(x.data(), x.size()); });
}

}  // namespace simulation_base
