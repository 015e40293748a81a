// SPDX-License-Identifier: Apache-2.0
// The arithmetic of the N_Vector operations, without SUNDIALS: each a
// sequential definition on Span operands (a FixedVector<double>'s elements,
// or an array SUNDIALS pointed a vector at), in index order, one
// IEEE operation at a time, never a fused multiply-add (the component is
// built with the library's IEEE flags), with the case analysis of SUNDIALS'
// serial vector, so that a solve on either vector computes the same bits.
// Each operation enters the library's floating-point guard once
// (detail::inIeeeMode: the flush-to-zero modes off for the call): the
// kernels enter it themselves, so the paths that call one do not. The N_Vector glue (nvector.cpp)
// checks lengths, null and foreign vectors; these functions assume equal
// lengths.
// They are templates over how an array of vectors is reached, so that the
// glue passes N_Vector arrays and the tests plain arrays; the tests build
// them on every target, SUNDIALS or not.
//
// Where one of the library's kernels is the operation (the same operands in
// the same roles, each held by a FixedVector, longer than kShortLength), the
// kernel computes it: dvaxpy for y <- a*x + y,
// dvdot, dvdiv for y <- x / y, dvinv and dvabs in place. The kernels have the same sequential
// definitions, so the choice changes speed, never bits.
//
// Private to the component.
#ifndef SIMULATION_BASE_SUNDIALS_VECTOR_OPERATIONS_HPP
#define SIMULATION_BASE_SUNDIALS_VECTOR_OPERATIONS_HPP

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "ieee_mode.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"

namespace simulation_base::nvector_ops {

using Vector = FixedVector<double>;

// An operand: its elements, its identity (the serial vector's in-place cases
// compare vectors, not addresses of elements) and the FixedVector that holds
// the elements when one does (the library's kernels take FixedVectors; an
// N_Vector whose array SUNDIALS has pointed elsewhere, as its
// difference-quotient Jacobians do with the columns of a matrix, has none).
// Operands are only read through a Span made from a const vector.
struct Span {
    double* data;
    std::size_t size;
    const void* id;
    Vector* fixed;

    Span(double* elements, std::size_t count, const void* identity, Vector* holder) noexcept
        : data(elements), size(count), id(identity), fixed(holder) {}
    Span(Vector& v) noexcept  // NOLINT(google-explicit-constructor)
        : data(v.data()), size(v.size()), id(&v), fixed(&v) {}
    Span(const Vector& v) noexcept  // NOLINT(google-explicit-constructor)
        : data(const_cast<double*>(v.data())),
          size(v.size()),
          id(&v),
          fixed(const_cast<Vector*>(&v)) {}
};
inline const Span& span(const Span& s) noexcept { return s; }

// y[i] = (a * x[i]) + y[i], dvaxpy's definition, for the operations that
// combine several vectors in one guard.
inline void axpyLoop(double a, const Span& x, const Span& y) {
    const double* xd = x.data;
    double* yd = y.data;
    for (std::size_t i = 0, n = y.size; i < n; ++i) yd[i] = (a * xd[i]) + yd[i];
}

// s = 0; s = s + x[i]*y[i] in index order, dvdot's definition, likewise.
inline double dotLoop(const Span& x, const Span& y) {
    const double* xd = x.data;
    const double* yd = y.data;
    double s = 0.0;
    for (std::size_t i = 0, n = x.size; i < n; ++i) s = s + xd[i] * yd[i];
    return s;
}

// The largest finite double: SUNDIALS' BIG_REAL, the minimum quotient of no
// quotient at all.
constexpr double kBigReal = std::numeric_limits<double>::max();

// sqrt(x) for x > 0, else 0 (SUNDIALS' SUNRsqrt).
inline double rsqrt(double x) { return x <= 0.0 ? 0.0 : std::sqrt(x); }

// --- the standard operations --------------------------------------------

// z[i] = c for every i.
inline void constant(double c, const Span& z) {
    double* zd = z.data;
    for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = c;
}

// Whether the library's kernel computes an operation on x and y: when
// FixedVectors hold both and they are longer than kShortLength, below which
// the kernel's call, dispatch and vector paths cost more than the loop
// (bench_sundials, n = 3); the loop is the kernel's definition.
constexpr std::size_t kShortLength = 8;
inline bool kernelFor(const Span& x, const Span& y) {
    return x.fixed != nullptr && y.fixed != nullptr && x.size > kShortLength;
}

// y <- a*x + y (a = 1 and a = -1 give the same bits as y + x and y - x).
inline void axpy(double a, const Span& x, const Span& y) {
    if (kernelFor(x, y)) return dvaxpy(a, *x.fixed, *y.fixed);
    detail::inIeeeMode([&] { axpyLoop(a, x, y); });
}

// z = a*x + b*y, in the serial vector's cases:
//   b = 1, z is y: y <- a*x + y        a = 1, z is x: x <- b*y + x
//   a = b = 1: x + y                    a = 1, b = -1: x - y (a = -1, b = 1: y - x)
//   a = 1: b*y + x (b = 1: a*x + y)     a = -1: b*y - x (b = -1: a*x - y)
//   a = b: a*(x + y)                    a = -b: a*(x - y)
//   otherwise (a*x) + (b*y).
// Without the guard; `kernels` says whether the axpy forms go to dvaxpy
// (which holds its own) or to the loop (the caller holding the guard).
inline void linearSumUnguarded(double a, const Span& x, double b, const Span& y, const Span& z,
                               bool kernels) {
    if (b == 1.0 && z.id == y.id) return kernels ? axpy(a, x, z) : axpyLoop(a, x, z);
    if (a == 1.0 && z.id == x.id) return kernels ? axpy(b, y, z) : axpyLoop(b, y, z);
    const double* xd = x.data;
    const double* yd = y.data;
    double* zd = z.data;
    const std::size_t n = z.size;
    if (a == 1.0 && b == 1.0) {
        for (std::size_t i = 0; i < n; ++i) zd[i] = xd[i] + yd[i];
        return;
    }
    if ((a == 1.0 && b == -1.0) || (a == -1.0 && b == 1.0)) {
        const bool first = a == 1.0;
        const double* v1 = first ? yd : xd;
        const double* v2 = first ? xd : yd;
        for (std::size_t i = 0; i < n; ++i) zd[i] = v2[i] - v1[i];
        return;
    }
    if (a == 1.0 || b == 1.0) {
        const bool first = a == 1.0;
        const double c = first ? b : a;
        const double* v1 = first ? yd : xd;
        const double* v2 = first ? xd : yd;
        for (std::size_t i = 0; i < n; ++i) zd[i] = (c * v1[i]) + v2[i];
        return;
    }
    if (a == -1.0 || b == -1.0) {
        const bool first = a == -1.0;
        const double c = first ? b : a;
        const double* v1 = first ? yd : xd;
        const double* v2 = first ? xd : yd;
        for (std::size_t i = 0; i < n; ++i) zd[i] = (c * v1[i]) - v2[i];
        return;
    }
    if (a == b) {
        for (std::size_t i = 0; i < n; ++i) zd[i] = a * (xd[i] + yd[i]);
        return;
    }
    if (a == -b) {
        for (std::size_t i = 0; i < n; ++i) zd[i] = a * (xd[i] - yd[i]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i) zd[i] = (a * xd[i]) + (b * yd[i]);
}

inline void linearSum(double a, const Span& x, double b, const Span& y, const Span& z) {
    if ((b == 1.0 && z.id == y.id) || (a == 1.0 && z.id == x.id)) {
        return linearSumUnguarded(a, x, b, y, z, true);
    }
    detail::inIeeeMode([&] { linearSumUnguarded(a, x, b, y, z, false); });
}

// z[i] = x[i] * y[i].
inline void product(const Span& x, const Span& y, const Span& z) {
    detail::inIeeeMode([&] {
        const double* xd = x.data;
        const double* yd = y.data;
        double* zd = z.data;
        for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = xd[i] * yd[i];
    });
}

// z[i] = x[i] / y[i] (dvdiv when z is y).
inline void divide(const Span& x, const Span& y, const Span& z) {
    if (z.id == y.id && kernelFor(x, z)) return dvdiv(*x.fixed, *z.fixed);
    detail::inIeeeMode([&] {
        const double* xd = x.data;
        const double* yd = y.data;
        double* zd = z.data;
        for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = xd[i] / yd[i];
    });
}

// z = c*x, in the serial vector's cases: z is x: x[i] *= c; c = 1: a copy;
// c = -1: the negation (the sign bit flipped, a NaN's too); otherwise c*x[i].
inline void scaleUnguarded(double c, const Span& x, const Span& z) {
    double* zd = z.data;
    const std::size_t n = z.size;
    if (z.id == x.id) {
        for (std::size_t i = 0; i < n; ++i) zd[i] *= c;
        return;
    }
    const double* xd = x.data;
    if (c == 1.0) {
        if (n != 0) std::memmove(zd, xd, n * sizeof(double));
        return;
    }
    if (c == -1.0) {
        for (std::size_t i = 0; i < n; ++i) zd[i] = -xd[i];
        return;
    }
    for (std::size_t i = 0; i < n; ++i) zd[i] = c * xd[i];
}

inline void scale(double c, const Span& x, const Span& z) {
    detail::inIeeeMode([&] { scaleUnguarded(c, x, z); });
}

// z[i] = |x[i]| (dvabs when z is x; no mode can change a sign bit).
inline void absolute(const Span& x, const Span& z) {
    if (z.id == x.id && kernelFor(z, z)) return dvabs(*z.fixed);
    const double* xd = x.data;
    double* zd = z.data;
    for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = std::fabs(xd[i]);
}

// z[i] = 1 / x[i] (dvinv when z is x).
inline void inverse(const Span& x, const Span& z) {
    if (z.id == x.id && kernelFor(z, z)) return dvinv(*z.fixed);
    detail::inIeeeMode([&] {
        const double* xd = x.data;
        double* zd = z.data;
        for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = 1.0 / xd[i];
    });
}

// z[i] = x[i] + b.
inline void addConstant(const Span& x, double b, const Span& z) {
    detail::inIeeeMode([&] {
        const double* xd = x.data;
        double* zd = z.data;
        for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = xd[i] + b;
    });
}

// s = 0; s = s + x[i]*y[i] in index order (dvdot).
inline double dotProduct(const Span& x, const Span& y) {
    if (kernelFor(x, y)) return dvdot(*x.fixed, *y.fixed);
    return detail::inIeeeMode([&] { return dotLoop(x, y); });
}

// m = 0; m = |x[i]| wherever |x[i]| > m, in index order: the largest absolute
// value, a NaN passed over (the serial vector's rule; dvnrminf keeps a NaN
// found last, so it is not this operation). The maximum of non-negative
// values does not depend on the order, so four running maxima are combined.
inline double maxNorm(const Span& x) {
    return detail::inIeeeMode([&] {
        const double* xd = x.data;
        const std::size_t n = x.size;
        double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const double v0 = std::fabs(xd[i]), v1 = std::fabs(xd[i + 1]);
            const double v2 = std::fabs(xd[i + 2]), v3 = std::fabs(xd[i + 3]);
            m0 = v0 > m0 ? v0 : m0;
            m1 = v1 > m1 ? v1 : m1;
            m2 = v2 > m2 ? v2 : m2;
            m3 = v3 > m3 ? v3 : m3;
        }
        for (; i < n; ++i) {
            const double v = std::fabs(xd[i]);
            m0 = v > m0 ? v : m0;
        }
        m0 = m1 > m0 ? m1 : m0;
        m0 = m2 > m0 ? m2 : m0;
        return m3 > m0 ? m3 : m0;
    });
}

// s = 0; s = s + (x[i]*w[i])*(x[i]*w[i]) in index order.
inline double weightedSquareSumUnguarded(const Span& x, const Span& w) {
    const double* xd = x.data;
    const double* wd = w.data;
    double s = 0.0;
    for (std::size_t i = 0, n = x.size; i < n; ++i) {
        const double p = xd[i] * wd[i];
        s += p * p;
    }
    return s;
}

// As weightedSquareSum over the i with id[i] > 0 only.
inline double weightedSquareSumMaskUnguarded(const Span& x, const Span& w, const Span& id) {
    const double* xd = x.data;
    const double* wd = w.data;
    const double* idd = id.data;
    double s = 0.0;
    for (std::size_t i = 0, n = x.size; i < n; ++i) {
        if (idd[i] > 0.0) {
            const double p = xd[i] * wd[i];
            s += p * p;
        }
    }
    return s;
}

inline double weightedSquareSum(const Span& x, const Span& w) {
    return detail::inIeeeMode([&] { return weightedSquareSumUnguarded(x, w); });
}

inline double weightedSquareSumMask(const Span& x, const Span& w, const Span& id) {
    return detail::inIeeeMode([&] { return weightedSquareSumMaskUnguarded(x, w, id); });
}

// rsqrt(weightedSquareSum(x, w) / n).
inline double wrmsNormUnguarded(const Span& x, const Span& w) {
    return rsqrt(weightedSquareSumUnguarded(x, w) / static_cast<double>(x.size));
}
inline double wrmsNorm(const Span& x, const Span& w) {
    return detail::inIeeeMode([&] { return wrmsNormUnguarded(x, w); });
}

// rsqrt(weightedSquareSumMask(x, w, id) / n).
inline double wrmsNormMaskUnguarded(const Span& x, const Span& w, const Span& id) {
    return rsqrt(weightedSquareSumMaskUnguarded(x, w, id) / static_cast<double>(x.size));
}
inline double wrmsNormMask(const Span& x, const Span& w, const Span& id) {
    return detail::inIeeeMode([&] { return wrmsNormMaskUnguarded(x, w, id); });
}

// m = x[0]; m = x[i] wherever x[i] < m, for i = 1 to n - 1; kBigReal for an
// empty vector (the serial vector reads past its end there).
inline double minimum(const Span& x) {
    const std::size_t n = x.size;
    if (n == 0) return kBigReal;
    return detail::inIeeeMode([&] {
        const double* xd = x.data;
        double m = xd[0];
        for (std::size_t i = 1; i < n; ++i) m = xd[i] < m ? xd[i] : m;
        return m;
    });
}

// rsqrt(weightedSquareSum(x, w)).
inline double weightedL2Norm(const Span& x, const Span& w) {
    return detail::inIeeeMode([&] { return rsqrt(weightedSquareSumUnguarded(x, w)); });
}

// s = 0; s = s + |x[i]| in index order.
inline double l1Norm(const Span& x) {
    return detail::inIeeeMode([&] {
        const double* xd = x.data;
        double s = 0.0;
        for (std::size_t i = 0, n = x.size; i < n; ++i) s += std::fabs(xd[i]);
        return s;
    });
}

// z[i] = 1 where |x[i]| >= c, else 0.
inline void compare(double c, const Span& x, const Span& z) {
    detail::inIeeeMode([&] {
        const double* xd = x.data;
        double* zd = z.data;
        for (std::size_t i = 0, n = z.size; i < n; ++i) zd[i] = std::fabs(xd[i]) >= c ? 1.0 : 0.0;
    });
}

// z[i] = 1 / x[i] where x[i] != 0 (z[i] unchanged elsewhere); true when no
// x[i] is zero.
inline bool inverseTest(const Span& x, const Span& z) {
    return detail::inIeeeMode([&] {
        const double* xd = x.data;
        double* zd = z.data;
        bool no_zero = true;
        for (std::size_t i = 0, n = z.size; i < n; ++i) {
            if (xd[i] == 0.0) {
                no_zero = false;
            } else {
                zd[i] = 1.0 / xd[i];
            }
        }
        return no_zero;
    });
}

// m[i] = 1 where x[i] violates constraint c[i] (|c| > 1.5: x*c <= 0 is a
// violation; |c| > 0.5: x*c < 0; c = 0: no constraint), else 0; true when
// no constraint is violated.
inline bool constraintMask(const Span& c, const Span& x, const Span& m) {
    return detail::inIeeeMode([&] {
        const double* cd = c.data;
        const double* xd = x.data;
        double* md = m.data;
        bool satisfied = true;
        for (std::size_t i = 0, n = m.size; i < n; ++i) {
            md[i] = 0.0;
            if (cd[i] == 0.0) continue;
            const double a = std::fabs(cd[i]);
            const double p = xd[i] * cd[i];
            if ((a > 1.5 && p <= 0.0) || (a > 0.5 && p < 0.0)) {
                md[i] = 1.0;
                satisfied = false;
            }
        }
        return satisfied;
    });
}

// The least num[i] / denom[i] over the i with denom[i] != 0, in index order
// (q < m replaces m); kBigReal when every denom[i] is zero.
inline double minQuotient(const Span& num, const Span& denom) {
    return detail::inIeeeMode([&] {
        const double* nd = num.data;
        const double* dd = denom.data;
        bool none = true;
        double m = kBigReal;
        for (std::size_t i = 0, n = num.size; i < n; ++i) {
            if (dd[i] == 0.0) continue;
            const double q = nd[i] / dd[i];
            if (none) {
                m = q;
                none = false;
            } else {
                m = m < q ? m : q;
            }
        }
        return m;
    });
}

// --- the fused operations ----------------------------------------------
// `Vectors` is any type whose operator[](int) gives a Span (an array of
// N_Vectors in the glue); `SameArray` tells whether two such arrays are one.

// z = c[0]*X[0] + ... + c[k-1]*X[k-1], summed term by term: k = 1 is scale,
// k = 2 linearSum; with z = X[0] and c[0] = 1 the terms are added into z,
// with z = X[0] otherwise z is scaled first; else z = c[0]*X[0], then
// z[j] = z[j] + c[i]*X[i][j] for i = 1 to k - 1.
template <class Vectors>
void linearCombination(int k, const double* c, const Vectors& X, const Span& z) {
    if (k == 1) return scale(c[0], X[0], z);
    if (k == 2) return linearSum(c[0], X[0], c[1], X[1], z);
    detail::inIeeeMode([&] {
        double* zd = z.data;
        const std::size_t n = z.size;
        if (span(X[0]).id != z.id) {
            const double* xd = span(X[0]).data;
            for (std::size_t j = 0; j < n; ++j) zd[j] = c[0] * xd[j];
        } else if (c[0] != 1.0) {
            for (std::size_t j = 0; j < n; ++j) zd[j] *= c[0];
        }
        for (int i = 1; i < k; ++i) axpyLoop(c[i], X[i], z);
    });
}

// Z[i] = a[i]*x + Y[i] for i < k (k = 1: linearSum(a[0], x, 1, Y[0], Z[0]));
// with Z the array Y, Y[i] <- a[i]*x + Y[i].
template <class Vectors>
void scaleAddMulti(int k, const double* a, const Span& x, const Vectors& Y, const Vectors& Z,
                   bool same_arrays) {
    if (k == 1) return linearSum(a[0], x, 1.0, Y[0], Z[0]);
    detail::inIeeeMode([&] {
        if (same_arrays) {
            for (int i = 0; i < k; ++i) axpyLoop(a[i], x, Y[i]);
            return;
        }
        const double* xd = x.data;
        const std::size_t n = x.size;
        for (int i = 0; i < k; ++i) {
            const double* yd = span(Y[i]).data;
            double* zd = span(Z[i]).data;
            for (std::size_t j = 0; j < n; ++j) zd[j] = (a[i] * xd[j]) + yd[j];
        }
    });
}

// d[i] = dotProduct(x, Y[i]) for i < k: each sum in index order into its own
// accumulator, up to four of them side by side in one pass over x (the same
// bits as k passes, with several additions in flight instead of one).
template <class Vectors>
void dotProductMulti(int k, const Span& x, const Vectors& Y, double* d) {
    if (k == 1) {
        d[0] = dotProduct(x, Y[0]);
        return;
    }
    detail::inIeeeMode([&] {
        const double* xd = x.data;
        const std::size_t n = x.size;
        int i = 0;
        for (; i + 4 <= k; i += 4) {
            const double* y0 = span(Y[i]).data;
            const double* y1 = span(Y[i + 1]).data;
            const double* y2 = span(Y[i + 2]).data;
            const double* y3 = span(Y[i + 3]).data;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                s0 = s0 + xd[j] * y0[j];
                s1 = s1 + xd[j] * y1[j];
                s2 = s2 + xd[j] * y2[j];
                s3 = s3 + xd[j] * y3[j];
            }
            d[i] = s0;
            d[i + 1] = s1;
            d[i + 2] = s2;
            d[i + 3] = s3;
        }
        if (k - i == 3) {
            const double* y0 = span(Y[i]).data;
            const double* y1 = span(Y[i + 1]).data;
            const double* y2 = span(Y[i + 2]).data;
            double s0 = 0.0, s1 = 0.0, s2 = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                s0 = s0 + xd[j] * y0[j];
                s1 = s1 + xd[j] * y1[j];
                s2 = s2 + xd[j] * y2[j];
            }
            d[i] = s0;
            d[i + 1] = s1;
            d[i + 2] = s2;
            return;
        }
        for (; i + 2 <= k; i += 2) {
            const double* y0 = span(Y[i]).data;
            const double* y1 = span(Y[i + 1]).data;
            double s0 = 0.0, s1 = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                s0 = s0 + xd[j] * y0[j];
                s1 = s1 + xd[j] * y1[j];
            }
            d[i] = s0;
            d[i + 1] = s1;
        }
        if (i < k) d[i] = dotLoop(x, Y[i]);
    });
}

// --- the vector-array operations ---------------------------------------

// Z[i] = a*X[i] + b*Y[i] for i < k, each as linearSum; for k > 1 the axpy
// cases are taken when the arrays (not only their vectors) are the same.
template <class Vectors>
void linearSumVectorArray(int k, double a, const Vectors& X, double b, const Vectors& Y,
                          const Vectors& Z, bool z_is_x, bool z_is_y) {
    if (k == 1) return linearSum(a, X[0], b, Y[0], Z[0]);
    detail::inIeeeMode([&] {
        if (b == 1.0 && z_is_y) {
            for (int i = 0; i < k; ++i) axpyLoop(a, X[i], Y[i]);
            return;
        }
        if (a == 1.0 && z_is_x) {
            for (int i = 0; i < k; ++i) axpyLoop(b, Y[i], X[i]);
            return;
        }
        // The remaining cases of linearSum, which with distinct arrays take the
        // same branch for every i; an alias between single vectors of the
        // arrays does not select the axpy form here, as in the serial vector.
        for (int i = 0; i < k; ++i) {
            Span x = X[i];
            Span y = Y[i];
            Span z = Z[i];
            const double* xd = x.data;
            const double* yd = y.data;
            double* zd = z.data;
            const std::size_t n = z.size;
            if (a == 1.0 && b == 1.0) {
                for (std::size_t j = 0; j < n; ++j) zd[j] = xd[j] + yd[j];
            } else if ((a == 1.0 && b == -1.0) || (a == -1.0 && b == 1.0)) {
                const bool first = a == 1.0;
                const double* v1 = first ? yd : xd;
                const double* v2 = first ? xd : yd;
                for (std::size_t j = 0; j < n; ++j) zd[j] = v2[j] - v1[j];
            } else if (a == 1.0 || b == 1.0) {
                const bool first = a == 1.0;
                const double c = first ? b : a;
                const double* v1 = first ? yd : xd;
                const double* v2 = first ? xd : yd;
                for (std::size_t j = 0; j < n; ++j) zd[j] = (c * v1[j]) + v2[j];
            } else if (a == -1.0 || b == -1.0) {
                const bool first = a == -1.0;
                const double c = first ? b : a;
                const double* v1 = first ? yd : xd;
                const double* v2 = first ? xd : yd;
                for (std::size_t j = 0; j < n; ++j) zd[j] = (c * v1[j]) - v2[j];
            } else if (a == b) {
                for (std::size_t j = 0; j < n; ++j) zd[j] = a * (xd[j] + yd[j]);
            } else if (a == -b) {
                for (std::size_t j = 0; j < n; ++j) zd[j] = a * (xd[j] - yd[j]);
            } else {
                for (std::size_t j = 0; j < n; ++j) zd[j] = (a * xd[j]) + (b * yd[j]);
            }
        }
    });
}

// Z[i] = c[i]*X[i] for i < k (k = 1: scale); for k > 1 a plain product, in
// place when the arrays are the same (no copy or negation case).
template <class Vectors>
void scaleVectorArray(int k, const double* c, const Vectors& X, const Vectors& Z,
                      bool same_arrays) {
    if (k == 1) return scale(c[0], X[0], Z[0]);
    detail::inIeeeMode([&] {
        for (int i = 0; i < k; ++i) {
            double* zd = span(Z[i]).data;
            const std::size_t n = span(Z[i]).size;
            if (same_arrays) {
                for (std::size_t j = 0; j < n; ++j) zd[j] *= c[i];
            } else {
                const double* xd = span(X[i]).data;
                for (std::size_t j = 0; j < n; ++j) zd[j] = c[i] * xd[j];
            }
        }
    });
}

// Z[i][j] = c for i < k.
template <class Vectors>
void constantVectorArray(int k, double c, const Vectors& Z) {
    for (int i = 0; i < k; ++i) constant(c, Z[i]);
}

// r[i] = wrmsNorm(X[i], W[i]) for i < k.
// Two norms side by side in one pass, each sum in its own accumulator.
template <class Vectors>
void wrmsNormVectorArray(int k, const Vectors& X, const Vectors& W, double* r) {
    detail::inIeeeMode([&] {
        int i = 0;
        for (; i + 2 <= k; i += 2) {
            const double* x0 = span(X[i]).data;
            const double* w0 = span(W[i]).data;
            const double* x1 = span(X[i + 1]).data;
            const double* w1 = span(W[i + 1]).data;
            const std::size_t n = span(X[i]).size;
            double s0 = 0.0, s1 = 0.0;
            for (std::size_t j = 0; j < n; ++j) {
                const double p0 = x0[j] * w0[j];
                const double p1 = x1[j] * w1[j];
                s0 += p0 * p0;
                s1 += p1 * p1;
            }
            r[i] = rsqrt(s0 / static_cast<double>(n));
            r[i + 1] = rsqrt(s1 / static_cast<double>(n));
        }
        if (i < k) r[i] = wrmsNormUnguarded(X[i], W[i]);
    });
}

// r[i] = wrmsNormMask(X[i], W[i], id) for i < k.
template <class Vectors>
void wrmsNormMaskVectorArray(int k, const Vectors& X, const Vectors& W, const Span& id, double* r) {
    detail::inIeeeMode([&] {
        for (int i = 0; i < k; ++i) r[i] = wrmsNormMaskUnguarded(X[i], W[i], id);
    });
}

// Z[j][i] = a[j]*X[i] + Y[j][i] for j < m, i < k. `YZ(j)` gives the arrays
// Y[j] and Z[j] as Vectors; the cases follow the serial vector: k = 1 is
// scaleAddMulti over the j (m = 1: linearSum), m = 1 is
// linearSumVectorArray(k, a[0], X, 1, Y[0], Z[0]), otherwise an add in
// place when the outer arrays are one, else a[j]*X[i] + Y[j][i].
template <class Vectors, class Row>
void scaleAddMultiVectorArray(int k, int m, const double* a, const Vectors& X, const Row& Y,
                              const Row& Z, bool same_outer, bool z0_is_x, bool z0_is_y0) {
    if (k == 1) {
        if (m == 1) return linearSum(a[0], X[0], 1.0, Y(0)[0], Z(0)[0]);
        detail::inIeeeMode([&] {
            // Columns of the outer arrays, which the serial vector copies into
            // fresh arrays: they are never the same array there.
            const double* xd = span(X[0]).data;
            const std::size_t n = span(X[0]).size;
            for (int j = 0; j < m; ++j) {
                const double* yd = span(Y(j)[0]).data;
                double* zd = span(Z(j)[0]).data;
                for (std::size_t l = 0; l < n; ++l) zd[l] = (a[j] * xd[l]) + yd[l];
            }
        });
        return;
    }
    if (m == 1) {
        return linearSumVectorArray(k, a[0], X, 1.0, Y(0), Z(0), z0_is_x, z0_is_y0);
    }
    detail::inIeeeMode([&] {
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < m; ++j) {
                if (same_outer) {
                    axpyLoop(a[j], X[i], Y(j)[i]);
                } else {
                    const double* xd = span(X[i]).data;
                    const double* yd = span(Y(j)[i]).data;
                    double* zd = span(Z(j)[i]).data;
                    for (std::size_t l = 0, n = span(X[i]).size; l < n; ++l)
                        zd[l] = (a[j] * xd[l]) + yd[l];
                }
            }
        }
    });
}

// Z[i] = c[0]*X[0][i] + ... + c[m-1]*X[m-1][i] for i < k, in the serial
// vector's cases: k = 1 is linearCombination (m = 1: scale, m = 2:
// linearSum), m = 1 is scaleVectorArray with every factor c[0], m = 2
// linearSumVectorArray; otherwise as linearCombination per i, Z being the
// array X[0] selecting the in-place forms.
template <class Vectors, class Row>
void linearCombinationVectorArray(int k, int m, const double* c, const Row& X, const Vectors& Z,
                                  bool z_is_x0, bool z_is_x1) {
    if (k == 1) {
        struct Column {
            const Row& rows;
            Span operator[](int j) const { return span(rows(j)[0]); }
        } column{X};
        if (m == 1) return scale(c[0], column[0], Z[0]);
        if (m == 2) return linearSum(c[0], column[0], c[1], column[1], Z[0]);
        return linearCombination(m, c, column, Z[0]);
    }
    if (m == 1) {
        detail::inIeeeMode([&] {
            for (int i = 0; i < k; ++i) {
                double* zd = span(Z[i]).data;
                const std::size_t n = span(Z[i]).size;
                if (z_is_x0) {
                    for (std::size_t j = 0; j < n; ++j) zd[j] *= c[0];
                } else {
                    const double* xd = span(X(0)[i]).data;
                    for (std::size_t j = 0; j < n; ++j) zd[j] = c[0] * xd[j];
                }
            }
        });
        return;
    }
    if (m == 2) return linearSumVectorArray(k, c[0], X(0), c[1], X(1), Z, z_is_x0, z_is_x1);
    detail::inIeeeMode([&] {
        for (int i = 0; i < k; ++i) {
            Span z = Z[i];
            double* zd = z.data;
            const std::size_t n = z.size;
            if (!z_is_x0) {
                const double* xd = span(X(0)[i]).data;
                for (std::size_t j = 0; j < n; ++j) zd[j] = c[0] * xd[j];
            } else if (c[0] != 1.0) {
                for (std::size_t j = 0; j < n; ++j) zd[j] *= c[0];
            }
            for (int l = 1; l < m; ++l) axpyLoop(c[l], X(l)[i], z);
        }
    });
}

}  // namespace simulation_base::nvector_ops

#endif  // SIMULATION_BASE_SUNDIALS_VECTOR_OPERATIONS_HPP
