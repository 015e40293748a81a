// SPDX-License-Identifier: Apache-2.0
// Dense kernels on FixedVector<double>, the size-error function and the
// library's message identifiers.
#include "simulation_base/dense_kernels.hpp"

#include <cmath>
#include <cstddef>
#include <string>

#include "dense_kernels_impl.hpp"
#include "throw_message.hpp"
#include "vantor/message_exception.hpp"

namespace simulation_base {

namespace message_id {
const char* const kFixedVectorInconsistentSize =
    "simulation_base:types:FixedVector:InconsistentSize";
const char* const kSparsityPatternColumnIndexVectorInconsistentLength =
    "simulation_base:types:SparsityPattern:ColumnIndexVectorInconsistentLength";
const char* const kSparsityPatternRowIndexVectorTooLong =
    "simulation_base:types:SparsityPattern:RowIndexVectorTooLong";
const char* const kSparsityPatternColumnIndexNotStartingWithZero =
    "simulation_base:types:SparsityPattern:ColumnIndexNotStartingWithZero";
const char* const kSparsityPatternColumnIndexDecreasingOrder =
    "simulation_base:types:SparsityPattern:ColumnIndexDecreasingOrder";
const char* const kSparsityPatternColumnIndexTooLarge =
    "simulation_base:types:SparsityPattern:ColumnIndexTooLarge";
const char* const kSparsityPatternRowIndexInvalid =
    "simulation_base:types:SparsityPattern:RowIndexInvalid";
const char* const kSparsityPatternRowIndexNotIncreasingOrder =
    "simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder";
const char* const kSparsityPatternInconsistentDimensions =
    "simulation_base:types:SparsityPattern:InconsistentDimensions";
const char* const kTspanTimePointsTooFew = "simulation_base:types:Tspan:TimePointsTooFew";
const char* const kTspanTimePointsNotUnique = "simulation_base:types:Tspan:TimePointsNotUnique";
const char* const kTspanTimePointsNotMonotonic =
    "simulation_base:types:Tspan:TimePointsNotMonotonic";
}  // namespace message_id

namespace detail {
void reject(const char* identifier) {
    throw vantor::MessageException(identifier, std::string(), std::string(), std::string(),
                                   std::string());
}
}  // namespace detail

void throwInconsistentSizeException() { detail::reject(message_id::kFixedVectorInconsistentSize); }

namespace {

void requireSameSize(const FixedVector<double>& x, const FixedVector<double>& y) {
    if (x.size() != y.size()) throwInconsistentSizeException();
}

// The element-wise kernels and the infinity norm exist in two versions: the
// baseline (SSE2) one and an AVX2 one. GCC's function multiversioning makes
// each pair one ifunc symbol that the dynamic linker resolves once, at load
// time, from the CPU's features; the library keeps no dispatch state.
// FMA is not enabled for the AVX2 versions.
#define SIMULATION_BASE_BASELINE __attribute__((target("default")))
#define SIMULATION_BASE_AVX2 __attribute__((target("avx2")))

SIMULATION_BASE_BASELINE void divide(const double* x, double* y, std::size_t n) {
    kernels::baseline::divide(x, y, n);
}
SIMULATION_BASE_AVX2 void divide(const double* x, double* y, std::size_t n) {
    kernels::avx2::divide(x, y, n);
}

SIMULATION_BASE_BASELINE void invert(double* x, std::size_t n) { kernels::baseline::invert(x, n); }
SIMULATION_BASE_AVX2 void invert(double* x, std::size_t n) { kernels::avx2::invert(x, n); }

SIMULATION_BASE_BASELINE void absolute(double* x, std::size_t n) {
    kernels::baseline::absolute(x, n);
}
SIMULATION_BASE_AVX2 void absolute(double* x, std::size_t n) { kernels::avx2::absolute(x, n); }

SIMULATION_BASE_BASELINE void maximum(const double* x, double* y, std::size_t n) {
    kernels::baseline::maximum(x, y, n);
}
SIMULATION_BASE_AVX2 void maximum(const double* x, double* y, std::size_t n) {
    kernels::avx2::maximum(x, y, n);
}

SIMULATION_BASE_BASELINE void axpy(double a, const double* x, double* y, std::size_t n) {
    kernels::baseline::axpy(a, x, y, n);
}
SIMULATION_BASE_AVX2 void axpy(double a, const double* x, double* y, std::size_t n) {
    kernels::avx2::axpy(a, x, y, n);
}

SIMULATION_BASE_BASELINE double normInf(const double* x, std::size_t n) {
    return kernels::baseline::normInf(x, n);
}
SIMULATION_BASE_AVX2 double normInf(const double* x, std::size_t n) {
    return kernels::avx2::normInf(x, n);
}

#undef SIMULATION_BASE_BASELINE
#undef SIMULATION_BASE_AVX2

}  // namespace

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    divide(x.data(), y.data(), x.size());
}

// x[i] = 1.0 / x[i], i = 0 .. n - 1
void dvinv(FixedVector<double>& x) { invert(x.data(), x.size()); }

// x[i] = pow(x[i], p), i = 0 .. n - 1
void dvpow(FixedVector<double>& x, double p) { kernels::common::power(x.data(), x.size(), p); }

// x[i] = x[i] with bit 63 cleared, i = 0 .. n - 1
void dvabs(FixedVector<double>& x) { absolute(x.data(), x.size()); }

// y[i] = x[i] if x[i] > y[i], i = 0 .. n - 1
void dvmax(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    maximum(x.data(), y.data(), x.size());
}

// y[i] = (a * x[i]) + y[i], i = 0 .. n - 1
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    axpy(a, x.data(), y.data(), x.size());
}

// s = +0.0; s = s + x[i] * y[i], i = 0 .. n - 1, in order
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    return kernels::common::dot(x.data(), y.data(), y.size());
}

// sqrt(dvdot(x, x))
double dvnrm2(const FixedVector<double>& x) { return std::sqrt(dvdot(x, x)); }

// m = +0.0; m = |x[i]| unless m > |x[i]|, i = 0 .. n - 1
double dvnrminf(const FixedVector<double>& x) { return normInf(x.data(), x.size()); }

}  // namespace simulation_base
