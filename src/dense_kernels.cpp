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
const char* const kSparsityPatternCoordinateVectorsInconsistentLength =
    "simulation_base:types:SparsityPattern:CoordinateVectorsInconsistentLength";
const char* const kSparsityPatternColumnIndexInvalid =
    "simulation_base:types:SparsityPattern:ColumnIndexInvalid";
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

}  // namespace

}  // namespace simulation_base

#if SIMULATION_BASE_KERNELS_X86_64
// On x86-64 the element-wise kernels and the infinity norm have AVX2 and
// AVX-512 paths beside the portable (SSE2) one. Each kernel is one ifunc
// symbol that the dynamic linker resolves once, at load time, from the CPU's
// features; the library keeps no dispatch state. The resolvers run before the
// library's constructors, so they initialise the CPU model themselves.
//
// The element-wise kernels take AVX2 where the CPU has it: at that width the
// bandwidth-bound ones already run at the memory system's speed (the avx512
// path, which the tests and benchmarks run too, would also halve dvdiv's and
// dvinv's time in cache on a CPU with a 512-bit divider). The infinity norm
// reads one operand and does little with it, and on a CPU with AVX-512 only
// 64-byte loads keep up with the caches' read bandwidth, so it takes AVX-512
// where the CPU has it.
//
// The resolvers run while the dynamic linker relocates the library, before a
// sanitizer's run-time has mapped its shadow memory, so neither they nor what
// they call may be instrumented.
#define SIMULATION_BASE_RESOLVER __attribute__((no_sanitize("address", "undefined", "thread")))

namespace {
namespace kernels = simulation_base::kernels;

using DivideFn = void (*)(const double*, double*, std::size_t);
using InPlaceFn = void (*)(double*, std::size_t);
using MaximumFn = void (*)(const double*, double*, std::size_t);
using AxpyFn = void (*)(double, const double*, double*, std::size_t);
using NormFn = double (*)(const double*, std::size_t);

template <class F>
SIMULATION_BASE_RESOLVER F pick(F portable, F avx2) {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0 ? avx2 : portable;
}
}  // namespace

// Resolvers named without C++ mangling, for the ifunc attributes below.
extern "C" {
SIMULATION_BASE_RESOLVER DivideFn simulation_base_resolve_divide() {
    return pick(kernels::portable::divide, kernels::avx2::divide);
}
SIMULATION_BASE_RESOLVER InPlaceFn simulation_base_resolve_invert() {
    return pick(kernels::portable::invert, kernels::avx2::invert);
}
SIMULATION_BASE_RESOLVER InPlaceFn simulation_base_resolve_absolute() {
    return pick(kernels::portable::absolute, kernels::avx2::absolute);
}
SIMULATION_BASE_RESOLVER MaximumFn simulation_base_resolve_maximum() {
    return pick(kernels::portable::maximum, kernels::avx2::maximum);
}
SIMULATION_BASE_RESOLVER AxpyFn simulation_base_resolve_axpy() {
    return pick(kernels::portable::axpy, kernels::avx2::axpy);
}
SIMULATION_BASE_RESOLVER NormFn simulation_base_resolve_norm_inf() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") != 0) return kernels::avx512::normInf;
    return pick(kernels::portable::normInf, kernels::avx2::normInf);
}
}

// The ifunc symbols live outside namespace simulation_base, so that the
// linker version script keeps them local (Clang gives them global binding
// and default visibility even in an unnamed namespace).
#define SIMULATION_BASE_RESOLVED_BY(resolver) __attribute__((visibility("hidden"), ifunc(resolver)))

namespace simulation_base_dispatch {
void divide(const double* x, double* y, std::size_t n)
    SIMULATION_BASE_RESOLVED_BY("simulation_base_resolve_divide");
void invert(double* x, std::size_t n) SIMULATION_BASE_RESOLVED_BY("simulation_base_resolve_invert");
void absolute(double* x, std::size_t n)
    SIMULATION_BASE_RESOLVED_BY("simulation_base_resolve_absolute");
void maximum(const double* x, double* y, std::size_t n)
    SIMULATION_BASE_RESOLVED_BY("simulation_base_resolve_maximum");
void axpy(double a, const double* x, double* y, std::size_t n)
    SIMULATION_BASE_RESOLVED_BY("simulation_base_resolve_axpy");
double normInf(const double* x, std::size_t n)
    SIMULATION_BASE_RESOLVED_BY("simulation_base_resolve_norm_inf");
}  // namespace simulation_base_dispatch

namespace simulation_base {
namespace {
using simulation_base_dispatch::absolute;
using simulation_base_dispatch::axpy;
using simulation_base_dispatch::divide;
using simulation_base_dispatch::invert;
using simulation_base_dispatch::maximum;
using simulation_base_dispatch::normInf;
}  // namespace
}  // namespace simulation_base

#undef SIMULATION_BASE_RESOLVED_BY
#undef SIMULATION_BASE_RESOLVER
#else
// Elsewhere one path serves every CPU of the architecture.
namespace simulation_base {
namespace {
using kernels::portable::absolute;
using kernels::portable::axpy;
using kernels::portable::divide;
using kernels::portable::invert;
using kernels::portable::maximum;
using kernels::portable::normInf;
}  // namespace
}  // namespace simulation_base
#endif

namespace simulation_base {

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
