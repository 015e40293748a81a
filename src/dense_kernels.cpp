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

// Up to so many elements an entry point calls its kernel's screened version
// (kernels/bodies.hpp), which looks at the operands' bits and does the work
// in the caller's mode where no mode could change the result; only where
// one could, or for longer operands, does the kernel run in IEEE mode.
// Past about this length the screen costs more than the read of the mode
// register (bench_short_calls measures the short calls).
constexpr std::size_t kScreened = 32;

// Each kernel in IEEE mode (ieee_mode.hpp): flush-to-zero and
// denormals-are-zero, when the caller's thread has them on, are off for the
// call, so the bits are those of the default mode in the current rounding
// mode. The long calls come here, and so do the short ones whose operands
// fail the screen: the screened kernel calls these (the entry points hand
// them over), so that a short call saves no register and reads no mode.
// Out of line, so that no entry point takes in their frames.
[[gnu::noinline]] void divideInIeeeMode(const double* x, double* y, std::size_t n) {
    inIeeeMode([&] { dispatch().divide(x, y, n); });
}
[[gnu::noinline]] void invertInIeeeMode(double* x, std::size_t n) {
    inIeeeMode([&] { dispatch().invert(x, n); });
}
[[gnu::noinline]] void maximumInIeeeMode(const double* x, double* y, std::size_t n) {
    inIeeeMode([&] { dispatch().maximum(x, y, n); });
}
[[gnu::noinline]] void axpyInIeeeMode(double a, const double* x, double* y, std::size_t n) {
    inIeeeMode([&] { dispatch().axpy(a, x, y, n); });
}
[[gnu::noinline]] double dotInIeeeMode(const double* x, const double* y, std::size_t n) {
    return inIeeeMode([&] { return kernels::common::dot(x, y, n); });
}
[[gnu::noinline]] double norm2InIeeeMode(const double* x, std::size_t n) {
    return inIeeeMode([&] { return std::sqrt(kernels::common::dot(x, x, n)); });
}
[[gnu::noinline]] double normInfInIeeeMode(const double* x, std::size_t n) {
    return inIeeeMode([&] { return dispatch().normInf(x, n); });
}

}  // namespace

// Short calls whose operands show that no mode could matter run in the
// caller's mode as it is (the screened kernels). dvpow always enters IEEE
// mode: pow's own intermediate results may be subnormal whatever its
// operands.

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    if (x.size() <= kScreened) {
        return dispatch().screenedDivide(x.data(), y.data(), x.size(), divideInIeeeMode);
    }
    divideInIeeeMode(x.data(), y.data(), x.size());
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
void dvinv(FixedVector<double>& x) {
    if (x.size() <= kScreened)
        return dispatch().screenedInvert(x.data(), x.size(), invertInIeeeMode);
    invertInIeeeMode(x.data(), x.size());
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
    if (x.size() <= kScreened) {
        return dispatch().screenedMaximum(x.data(), y.data(), x.size(), maximumInIeeeMode);
    }
    maximumInIeeeMode(x.data(), y.data(), x.size());
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    if (x.size() <= kScreened) {
        return dispatch().screenedAxpy(a, x.data(), y.data(), x.size(), axpyInIeeeMode);
    }
    axpyInIeeeMode(a, x.data(), y.data(), x.size());
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    if (x.size() <= kScreened) {
        return dispatch().screenedDot(x.data(), y.data(), x.size(), dotInIeeeMode);
    }
    return dotInIeeeMode(x.data(), y.data(), x.size());
}

// sqrt(dvdot(x, x))
double dvnrm2(const FixedVector<double>& x) {
    if (x.size() <= kScreened) return dispatch().screenedNorm2(x.data(), x.size(), norm2InIeeeMode);
    return norm2InIeeeMode(x.data(), x.size());
}

// m = +0.0; m = |x[i]| unless m > |x[i]|, i = 0 .. n - 1
double dvnrminf(const FixedVector<double>& x) {
    if (x.size() <= kScreened) {
        return dispatch().screenedNormInf(x.data(), x.size(), normInfInIeeeMode);
    }
    return normInfInIeeeMode(x.data(), x.size());
}

}  // namespace simulation_base
