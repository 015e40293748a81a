// SPDX-License-Identifier: Apache-2.0
// The dense kernels as one table of rows: for each kernel its name, its
// operands, its sequential definition (dense_kernels_model.hpp), how to call
// it through one instruction-set path and through the exported entry point,
// and what it promises of NaN bits and the invalid flag. The test suites and
// the fuzz target run every row; a new kernel is one row here.
//
// Every row is called the same way, f(a, x, y, n): a is the scalar (dvaxpy's
// a, dvpow's p, unused elsewhere), x the operand read, y the operand
// written. A kernel of one operand works on y in place and ignores x; a
// reduction reads x (and y where it takes two operands), writes nothing and
// returns its value. Other kernels return 0.
#ifndef SIMULATION_BASE_TESTS_SUPPORT_KERNEL_ROWS_HPP
#define SIMULATION_BASE_TESTS_SUPPORT_KERNEL_ROWS_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "dense_kernels_model.hpp"
#include "kernels/paths.hpp"
#include "simulation_base/dense_kernels.hpp"

namespace simulation_base::testing {

enum class Shape {
    twoOperands,  // y = f(x, y) element by element; x may be y
    inPlace,      // y = f(y) element by element
    reduction,    // returns f(x) or f(x, y)
};

// Where a result's NaN bits may differ from the definition's: nowhere
// (exact), or where two NaNs meet in a * x[i] + y[i] (axpy), or in a
// product or a running sum (dot). The checkers of each suite know the rules.
enum class NaNBits { exact, axpy, dot };

// What bounds the kernel's time beside memory, for the benchmark's floor:
// nothing, the divider, the latency of a chain of additions, or pow.
enum class Bound { memory, divider, addLatency, pow };

struct KernelRow {
    const char* name;
    Shape shape;
    bool readsY;       // reads y too (two operands; dvdot among the reductions)
    bool takesScalar;  // uses a (dvaxpy, dvpow)
    NaNBits nanBits;   // which NaN bits the kernel promises
    bool compares;     // compares operands: a NaN among them raises invalid
    bool perPath;      // has a version per path (else one for every CPU)
    Bound bound;       // what bounds its time beside memory
    // The fixed operands' digest of dense_kernels_test's SameBitsOnEveryCpu;
    // 0 for a kernel whose bits follow the C library (dvpow).
    std::uint64_t digest;
    double (*model)(double a, const double* x, double* y, std::size_t n);
    double (*path)(const kernels::Path& p, double a, const double* x, double* y, std::size_t n);
    double (*entry)(double a, const FixedVector<double>& x, FixedVector<double>& y);
    // Its screened version on a path (bodies.hpp), which works in the
    // caller's mode: whether it did the work, and a reduction's value in
    // `value`. nullptr for a kernel without one (dvpow, dvabs).
    bool (*screened)(const kernels::Path& p, double a, const double* x, double* y, std::size_t n,
                     double& value);
};

namespace rows {
namespace m = fuzz::model;
using kernels::Path;
using V = FixedVector<double>;
}  // namespace rows

// name, shape, readsY, takesScalar, nanBits, compares, perPath, bound, digest,
// model, path, entry, screened
inline constexpr KernelRow kKernelRows[] = {
    {"dvdiv", Shape::twoOperands, true, false, NaNBits::exact, false, true, Bound::divider,
     0xCE5ADA8E8750C54C,
     [](double, const double* x, double* y, std::size_t n) {
         return rows::m::divide(x, y, n), 0.0;
     },
     [](const rows::Path& p, double, const double* x, double* y, std::size_t n) {
         return p.divide(x, y, n), 0.0;
     },
     [](double, const rows::V& x, rows::V& y) { return dvdiv(x, y), 0.0; },
     [](const rows::Path& p, double, const double* x, double* y, std::size_t n, double&) {
         return p.screenedDivide(x, y, n);
     }},
    {"dvinv", Shape::inPlace, false, false, NaNBits::exact, false, true, Bound::divider,
     0x9987D0AA1E446715,
     [](double, const double*, double* y, std::size_t n) { return rows::m::invert(y, n), 0.0; },
     [](const rows::Path& p, double, const double*, double* y, std::size_t n) {
         return p.invert(y, n), 0.0;
     },
     [](double, const rows::V&, rows::V& y) { return dvinv(y), 0.0; },
     [](const rows::Path& p, double, const double*, double* y, std::size_t n, double&) {
         return p.screenedInvert(y, n);
     }},
    {"dvpow", Shape::inPlace, false, true, NaNBits::exact, false, false, Bound::pow, 0,
     [](double a, const double*, double* y, std::size_t n) { return rows::m::power(y, n, a), 0.0; },
     [](const rows::Path&, double a, const double*, double* y, std::size_t n) {
         return kernels::common::power(y, n, a), 0.0;
     },
     [](double a, const rows::V&, rows::V& y) { return dvpow(y, a), 0.0; }, nullptr},
    {"dvabs", Shape::inPlace, false, false, NaNBits::exact, false, true, Bound::memory,
     0x83547EA28B321115,
     [](double, const double*, double* y, std::size_t n) { return rows::m::absolute(y, n), 0.0; },
     [](const rows::Path& p, double, const double*, double* y, std::size_t n) {
         return p.absolute(y, n), 0.0;
     },
     [](double, const rows::V&, rows::V& y) { return dvabs(y), 0.0; }, nullptr},
    {"dvmax", Shape::twoOperands, true, false, NaNBits::exact, true, true, Bound::memory,
     0x70775349B88444F6,
     [](double, const double* x, double* y, std::size_t n) {
         return rows::m::maximum(x, y, n), 0.0;
     },
     [](const rows::Path& p, double, const double* x, double* y, std::size_t n) {
         return p.maximum(x, y, n), 0.0;
     },
     [](double, const rows::V& x, rows::V& y) { return dvmax(x, y), 0.0; },
     [](const rows::Path& p, double, const double* x, double* y, std::size_t n, double&) {
         return p.screenedMaximum(x, y, n);
     }},
    {"dvaxpy", Shape::twoOperands, true, true, NaNBits::axpy, false, true, Bound::memory,
     0x8F619530C2100A4E,
     [](double a, const double* x, double* y, std::size_t n) {
         return rows::m::axpy(a, x, y, n), 0.0;
     },
     [](const rows::Path& p, double a, const double* x, double* y, std::size_t n) {
         return p.axpy(a, x, y, n), 0.0;
     },
     [](double a, const rows::V& x, rows::V& y) { return dvaxpy(a, x, y), 0.0; },
     [](const rows::Path& p, double a, const double* x, double* y, std::size_t n, double&) {
         return p.screenedAxpy(a, x, y, n);
     }},
    {"dvdot", Shape::reduction, true, false, NaNBits::dot, false, false, Bound::addLatency,
     0xAED2DE1F73AFE1AA,
     [](double, const double* x, double* y, std::size_t n) { return rows::m::dot(x, y, n); },
     [](const rows::Path&, double, const double* x, double* y, std::size_t n) {
         return kernels::common::dot(x, y, n);
     },
     [](double, const rows::V& x, rows::V& y) { return dvdot(x, y); },
     [](const rows::Path& p, double, const double* x, double* y, std::size_t n, double& value) {
         const kernels::Screened s = p.screenedDot(x, y, n);
         value = s.value;
         return s.done;
     }},
    {"dvnrm2", Shape::reduction, false, false, NaNBits::dot, false, false, Bound::addLatency,
     0xD02E06E9048C803E,
     [](double, const double* x, double*, std::size_t n) { return rows::m::norm2(x, n); },
     [](const rows::Path&, double, const double* x, double*, std::size_t n) {
         return std::sqrt(kernels::common::dot(x, x, n));
     },
     [](double, const rows::V& x, rows::V&) { return dvnrm2(x); },
     [](const rows::Path& p, double, const double* x, double*, std::size_t n, double& value) {
         const kernels::Screened s = p.screenedDot(x, x, n);
         value = std::sqrt(s.value);
         return s.done;
     }},
    {"dvnrminf", Shape::reduction, false, false, NaNBits::exact, true, true, Bound::memory,
     0x1CF70FF3985247E3,
     [](double, const double* x, double*, std::size_t n) { return rows::m::normInf(x, n); },
     [](const rows::Path& p, double, const double* x, double*, std::size_t n) {
         return p.normInf(x, n);
     },
     [](double, const rows::V& x, rows::V&) { return dvnrminf(x); },
     [](const rows::Path& p, double, const double* x, double*, std::size_t n, double& value) {
         const kernels::Screened s = p.screenedNormInf(x, n);
         value = s.value;
         return s.done;
     }},
};

}  // namespace simulation_base::testing

#endif  // SIMULATION_BASE_TESTS_SUPPORT_KERNEL_ROWS_HPP
