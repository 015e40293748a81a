// SPDX-License-Identifier: Apache-2.0
// The dense kernels on FixedVector<double>: the size test, then the path
// that the dispatch table chose for the running CPU, in IEEE mode, or for
// short operands first that path's screened version, in the caller's mode.
#include "simulation_base/dense_kernels.hpp"

#include <cmath>
#include <cstddef>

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
using kernels::dispatch;
using kernels::Path;
using kernels::Screened;

// Up to so many elements an entry point first calls its kernel's screened
// version (kernels/bodies.hpp), which looks at the operands' bits and does
// the work in the caller's mode where no mode could change the result;
// only where one could, or for longer operands, does it enter IEEE mode.
// Past about this length the screen costs more than the read of the mode
// register (bench_short_calls measures the short calls).
constexpr std::size_t kScreened = 32;

}  // namespace

// Each kernel works in IEEE mode (ieee_mode.hpp): flush-to-zero and
// denormals-are-zero, when the caller's thread has them on, are off for the
// call, so the bits are those of the default mode in the current rounding
// mode. Short calls whose operands show that no mode could matter run in the
// caller's mode as it is (the screened kernels). dvpow always enters IEEE
// mode: pow's own intermediate results may be subnormal whatever its
// operands.

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    const Path& path = dispatch();
    if (x.size() <= kScreened && path.screenedDivide(x.data(), y.data(), x.size())) return;
    inIeeeMode([&] { path.divide(x.data(), y.data(), x.size()); });
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
void dvinv(FixedVector<double>& x) {
    const Path& path = dispatch();
    if (x.size() <= kScreened && path.screenedInvert(x.data(), x.size())) return;
    inIeeeMode([&] { path.invert(x.data(), x.size()); });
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
    const Path& path = dispatch();
    if (x.size() <= kScreened && path.screenedMaximum(x.data(), y.data(), x.size())) return;
    inIeeeMode([&] { path.maximum(x.data(), y.data(), x.size()); });
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    const Path& path = dispatch();
    if (x.size() <= kScreened && path.screenedAxpy(a, x.data(), y.data(), x.size())) return;
    inIeeeMode([&] { path.axpy(a, x.data(), y.data(), x.size()); });
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    if (x.size() <= kScreened) {
        const Screened s = dispatch().screenedDot(x.data(), y.data(), x.size());
        if (s.done) return s.value;
    }
    return inIeeeMode([&] { return kernels::common::dot(x.data(), y.data(), y.size()); });
}

// sqrt(dvdot(x, x)). Of a screened sum of squares, +0, +inf or at least
// 2^-904, the square root is the same in every mode too.
double dvnrm2(const FixedVector<double>& x) {
    if (x.size() <= kScreened) {
        const Screened s = dispatch().screenedDot(x.data(), x.data(), x.size());
        if (s.done) return std::sqrt(s.value);
    }
    return inIeeeMode(
        [&] { return std::sqrt(kernels::common::dot(x.data(), x.data(), x.size())); });
}

// m = +0.0; m = |x[i]| unless m > |x[i]|, i = 0 .. n - 1
double dvnrminf(const FixedVector<double>& x) {
    const Path& path = dispatch();
    if (x.size() <= kScreened) {
        const Screened s = path.screenedNormInf(x.data(), x.size());
        if (s.done) return s.value;
    }
    return inIeeeMode([&] { return path.normInf(x.data(), x.size()); });
}

}  // namespace simulation_base
