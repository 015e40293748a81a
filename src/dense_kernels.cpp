// SPDX-License-Identifier: Apache-2.0
// The dense kernels on FixedVector<double>: the size test, then the path
// that the dispatch table chose for the running CPU, in IEEE mode.
#include "simulation_base/dense_kernels.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "bits.hpp"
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

// dvmax and dvnrminf only compare and select: no floating-point mode can
// change what they give unless an operand is subnormal (flush-to-zero and
// denormals-are-zero act on subnormal inputs; a comparison has no result
// to flush). On short vectors a look at the operands' bits is cheaper than
// reading the mode register (more than the whole call on some x86-64 CPUs:
// bench_short_calls), so up to this many elements without a subnormal they
// run in the caller's mode; longer ones, where the read is lost in the work,
// always enter IEEE mode.
constexpr std::size_t kScreenedElements = 8;

// Whether some x[i], i < n, is subnormal: its magnitude's bits lie in
// 1 .. 2^52 - 1 (exponent field 0, fraction not 0), one unsigned comparison.
bool anySubnormal(const double* x, std::size_t n) {
    constexpr std::uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFF;
    constexpr std::uint64_t kLargestSubnormal = 0x000FFFFFFFFFFFFF;
    std::uint64_t found = 0;
    for (std::size_t i = 0; i < n; ++i) {
        found |= static_cast<std::uint64_t>((bitwise::bitsOf(x[i]) & kMagnitude) - 1 <
                                            kLargestSubnormal);
    }
    return found != 0;
}

// Whether a compare-only kernel on these n-element operands needs IEEE mode.
bool modesCanMatter(std::size_t n, const double* x, const double* y = nullptr) {
    if (n > kScreenedElements) return true;
    return anySubnormal(x, n) || (y != nullptr && anySubnormal(y, n));
}

}  // namespace

// Each kernel works in IEEE mode (ieee_mode.hpp): flush-to-zero and
// denormals-are-zero, when the caller's thread has them on, are off for the
// call, so the bits are those of the default mode in the current rounding
// mode.

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    inIeeeMode([&] { dispatch().divide(x.data(), y.data(), x.size()); });
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
void dvinv(FixedVector<double>& x) {
    inIeeeMode([&] { dispatch().invert(x.data(), x.size()); });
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
    inIeeeModeIf(modesCanMatter(x.size(), x.data(), y.data()),
                 [&] { dispatch().maximum(x.data(), y.data(), x.size()); });
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    inIeeeMode([&] { dispatch().axpy(a, x.data(), y.data(), x.size()); });
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    return inIeeeMode([&] { return kernels::common::dot(x.data(), y.data(), y.size()); });
}

// sqrt(dvdot(x, x))
double dvnrm2(const FixedVector<double>& x) {
    return inIeeeMode(
        [&] { return std::sqrt(kernels::common::dot(x.data(), x.data(), x.size())); });
}

// m = +0.0; m = |x[i]| unless m > |x[i]|, i = 0 .. n - 1
double dvnrminf(const FixedVector<double>& x) {
    return inIeeeModeIf(modesCanMatter(x.size(), x.data()),
                        [&] { return dispatch().normInf(x.data(), x.size()); });
}

}  // namespace simulation_base
