// SPDX-License-Identifier: Apache-2.0
// The dense kernels on FixedVector<double>: the size test, then the path
// that the dispatch table chose for the running CPU.
#include "simulation_base/dense_kernels.hpp"

#include <cmath>
#include <cstddef>

#include "kernels/dispatch.hpp"

namespace simulation_base {

namespace {

void requireSameSize(const FixedVector<double>& x, const FixedVector<double>& y) {
    if (x.size() != y.size()) throwInconsistentSizeException();
}

using kernels::dispatch;

}  // namespace

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    dispatch().divide(x.data(), y.data(), x.size());
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
void dvinv(FixedVector<double>& x) { dispatch().invert(x.data(), x.size()); }

// x[i] = pow(x[i], p), i = 0 .. n - 1
void dvpow(FixedVector<double>& x, double p) { kernels::common::power(x.data(), x.size(), p); }

// x[i] = x[i] with bit 63 cleared, i = 0 .. n - 1
void dvabs(FixedVector<double>& x) { dispatch().absolute(x.data(), x.size()); }

// y[i] = x[i] if x[i] > y[i], i = 0 .. n - 1
void dvmax(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    dispatch().maximum(x.data(), y.data(), x.size());
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    dispatch().axpy(a, x.data(), y.data(), x.size());
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    return kernels::common::dot(x.data(), y.data(), y.size());
}

// sqrt(dvdot(x, x))
double dvnrm2(const FixedVector<double>& x) { return std::sqrt(dvdot(x, x)); }

// m = +0.0; m = |x[i]| unless m > |x[i]|, i = 0 .. n - 1
double dvnrminf(const FixedVector<double>& x) { return dispatch().normInf(x.data(), x.size()); }

}  // namespace simulation_base
