// Dense kernels on FixedVector<double>, the size-error function and the
// library's message identifiers.
#include "simulation_base/dense_kernels.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "vantor/message_exception.hpp"

namespace simulation_base {

namespace message_id {
const char* const kFixedVectorInconsistentSize = "simulation_base:types:FixedVector:InconsistentSize";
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
const char* const kSparsityPatternRowIndexInvalid = "simulation_base:types:SparsityPattern:RowIndexInvalid";
const char* const kSparsityPatternRowIndexNotIncreasingOrder =
    "simulation_base:types:SparsityPattern:RowIndexNotIncreasingOrder";
const char* const kSparsityPatternInconsistentDimensions =
    "simulation_base:types:SparsityPattern:InconsistentDimensions";
const char* const kTspanTimePointsTooFew = "simulation_base:types:Tspan:TimePointsTooFew";
const char* const kTspanTimePointsNotUnique = "simulation_base:types:Tspan:TimePointsNotUnique";
const char* const kTspanTimePointsNotMonotonic = "simulation_base:types:Tspan:TimePointsNotMonotonic";
}  // namespace message_id

void throwInconsistentSizeException() {
    throw vantor::MessageException(message_id::kFixedVectorInconsistentSize, std::string(),
                                   std::string(), std::string(), std::string());
}

namespace {

void requireSameSize(const FixedVector<double>& x, const FixedVector<double>& y) {
    if (x.size() != y.size()) throwInconsistentSizeException();
}

}  // namespace

// y[i] = x[i] / y[i], i = 0 .. n - 1
void dvdiv(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) y[i] = x[i] / y[i];
}

// x[i] = 1 / x[i]
void dvinv(FixedVector<double>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) x[i] = 1.0 / x[i];
}

// x[i] = pow(x[i], p)
void dvpow(FixedVector<double>& x, double p) {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) x[i] = std::pow(x[i], p);
}

// x[i] = |x[i]|, by clearing bit 63
void dvabs(FixedVector<double>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) x[i] = std::fabs(x[i]);
}

// y[i] = x[i] if x[i] > y[i]
void dvmax(const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i] > y[i]) y[i] = x[i];
    }
}

// y[i] = a * x[i] + y[i]
void dvaxpy(double a, const FixedVector<double>& x, FixedVector<double>& y) {
    requireSameSize(x, y);
    const std::size_t n = x.size();
    for (std::size_t i = 0; i < n; ++i) y[i] = a * x[i] + y[i];
}

// s = sum x[i] * y[i], sequentially
double dvdot(const FixedVector<double>& x, const FixedVector<double>& y) {
    requireSameSize(x, y);
    const std::size_t n = y.size();
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s = s + x[i] * y[i];
    return s;
}

// sqrt(dvdot(x, x))
double dvnrm2(const FixedVector<double>& x) { return std::sqrt(dvdot(x, x)); }

// m = |x[i]| unless m > |x[i]|, sequentially
double dvnrminf(const FixedVector<double>& x) {
    const std::size_t n = x.size();
    double m = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = std::fabs(x[i]);
        if (!(m > v)) m = v;
    }
    return m;
}

}  // namespace simulation_base
