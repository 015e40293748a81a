// SPDX-License-Identifier: Apache-2.0
// The sequential definitions of the dense kernels, written plainly on raw
// arrays: one IEEE double operation at a time, index order, one accumulator.
// The one set of them: each kernel's row in kernel_rows.hpp names its
// definition, and the test suites and the fuzz target check every path
// against the rows. Both are compiled with -ffp-contract=off, so a * x[i] +
// y[i] is a rounded product and then a rounded sum, as defined.
// Each loop reads an element before it writes it, so x and y may be the same
// array, as the kernels allow.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_DENSE_KERNELS_MODEL_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_DENSE_KERNELS_MODEL_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "bits.hpp"

namespace simulation_base::fuzz::model {

using bitwise::bitsOf;
using bitwise::fromBits;

// y[i] = x[i] / y[i]
inline void divide(const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = x[i] / y[i];
}

// x[i] = 1.0 / x[i]
inline void invert(double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x[i] = 1.0 / x[i];
}

// x[i] = pow(x[i], p)
inline void power(double* x, std::size_t n, double p) {
    for (std::size_t i = 0; i < n; ++i) x[i] = std::pow(x[i], p);
}

// x[i] = x[i] with bit 63 cleared
inline double clearSign(double v) { return fromBits(bitsOf(v) & ~(std::uint64_t{1} << 63)); }
inline void absolute(double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) x[i] = clearSign(x[i]);
}

// y[i] = x[i] where x[i] > y[i]; y[i] is not written otherwise
inline void maximum(const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] > y[i]) y[i] = x[i];
    }
}

// y[i] = (a * x[i]) + y[i]
inline void axpy(double a, const double* x, double* y, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) y[i] = a * x[i] + y[i];
}

// s = +0.0; s = s + x[i] * y[i] in index order
inline double dot(const double* x, const double* y, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s = s + x[i] * y[i];
    return s;
}

// sqrt(dot(x, x))
inline double norm2(const double* x, std::size_t n) { return std::sqrt(dot(x, x, n)); }

// m = +0.0; for each v = |x[i]|: unless m > v, m = v
inline double normInf(const double* x, std::size_t n) {
    double m = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = clearSign(x[i]);
        if (!(m > v)) m = v;
    }
    return m;
}

}  // namespace simulation_base::fuzz::model

#endif  // SIMULATION_BASE_TESTS_SUPPORT_DENSE_KERNELS_MODEL_HPP
