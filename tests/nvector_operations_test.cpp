// SPDX-License-Identifier: Apache-2.0
// The N_Vector operations' arithmetic (sundials/vector_operations.hpp)
// against element-by-element definitions in the serial vector's form, bit
// for bit, at lengths that reach every vector path of the kernels behind
// them, with operands full of signed zeros, subnormals, infinities and NaNs,
// in IEEE mode and with the CPU's flush-to-zero modes on. Built on every
// target, SUNDIALS or not: these are the functions the N_Vector glue calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "float_modes.hpp"
#include "ieee_mode.hpp"
#include "kernel_definitions.hpp"
#include "vector_operations.hpp"

namespace simulation_base::testing {
namespace {

namespace ops = nvector_ops;

// The lengths sit on both sides of 4, 8, 16 and 32, so a loop working in blocks of such a width is
// met with no whole block, with whole blocks only and with a remainder; 1001 leaves one element
// over after blocks of 8. Length 0 pins down what the operations do on an empty vector.
const std::vector<std::size_t> kLengths = {0,  1,  2,  3,  4,  5,  7,   8,   9,
                                           15, 16, 17, 31, 33, 64, 100, 1001};

// Operand `seed` of length n: ordinary values with signed zeros, subnormals,
// huge values, infinities and NaNs mixed in, differently for each seed.
Vec operand(std::size_t n, unsigned seed, bool specials = true) {
    // The draw below takes its index modulo 10, so the table and that divisor must change
    // together. The huge values overflow when two of the same sign are added, and 1.0 and -1.0 sit
    // exactly on the threshold that the compare case uses.
    const double special[] = {0.0,
                              -0.0,
                              5e-324,
                              -2.5e-310,
                              1e308,
                              -1e308,
                              std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              1.0,
                              -1.0};
    Vec v(n, 0.0);
    // Adding 1 keeps seed 0 from starting at a zero state. The state does not depend on n, so for
    // one seed a shorter operand is a prefix of a longer one, and a failing length can be compared
    // with its neighbours.
    std::uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps modulo 2^64, which the generator relies on; a signed type
        // would overflow here with undefined behaviour.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top five bits give 0 to 31, so values below 6 turn about 6 elements in 32 into table
        // entries.
        const unsigned pick = static_cast<unsigned>(state >> 59);
        if (specials && pick < 6) {
            // Table values are stored, not computed, so the caller's floating-point mode does not
            // alter the subnormals.
            v[i] = special[(state >> 40) % 10];
        } else {
            // 53 bits convert to double exactly, giving a fraction in [0, 1) and a value in [-4,
            // 4). With specials on, this branch sees only picks of 6 and above, so the fraction is
            // at least 0.1875 and the value at least (0.1875 - 0.5) * 8 = -2.5.
            v[i] = (static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * 8.0;
        }
    }
    return v;
}

// The ordinary values only, for the operations that divide by or weigh with
// an operand as solvers do (positive weights, nonzero divisors).
Vec weights(std::size_t n, unsigned seed) {
    Vec v = operand(n, seed, false);
    // The absolute value of a number in [-4, 4) plus 0.125 lies between 0.125 and 4.125, so no
    // weight is zero, subnormal or negative.
    for (std::size_t i = 0; i < n; ++i) v[i] = std::fabs(v[i]) + 0.125;
    return v;
}

// Bit for bit, except that a NaN matches any NaN: which NaN an operation
// gives when both operands are NaN, or an invalid operation's default NaN
// meets a NaN operand, depends on the order of the operands that the
// compiler chose, and no definition fixes it.
::testing::AssertionResult sameResult(double got, double want) {
    // Only a pair of NaNs is let through here; a NaN against a number goes on to the bit
    // comparison and fails.
    if (std::isnan(got) && std::isnan(want)) return ::testing::AssertionSuccess();
    return sameBits(got, want);
}
::testing::AssertionResult sameResult(const Vec& got, const Vec& want) {
    // The lengths must agree before the loop, which indexes want by the size of got.
    if (got.size() != want.size()) return ::testing::AssertionFailure() << "length " << got.size();
    for (std::size_t i = 0; i < got.size(); ++i) {
        ::testing::AssertionResult same = sameResult(got[i], want[i]);
        // The first differing element ends the comparison, and its index goes into the message.
        if (!same)
            return ::testing::AssertionFailure() << "element " << i << ": " << same.message();
    }
    return ::testing::AssertionSuccess();
}

// The definitions are evaluated in IEEE mode, whatever the caller's mode.
template <class F>
void defined(F f) {
    // Nothing is returned: the callable writes its results into variables that it captured by
    // reference.
    detail::inIeeeMode(f);
}

// Runs `body` in IEEE mode and again with the flush-to-zero modes on.
void inBothModes(const std::function<void(const char*)>& body) {
    body("IEEE mode");
    // Where the target has no such modes, or they cannot be set, only the IEEE run takes place and
    // the test still counts as passed.
    if (NonIeeeModes::names() == nullptr || !NonIeeeModes::settable()) return;
    // The object is not used again by name; it is declared for its lifetime, which spans the
    // second run of the body.
    NonIeeeModes modes;
    body(NonIeeeModes::names());
}

// --- element-wise operations against their definitions ----------------------

// The serial vector's linear sum, one element: the case it takes for (a, b)
// and the operand roles, without the axpy shortcut (whose bits it equals).
double linearSumElement(double a, double x, double b, double y) {
    // The order of the tests is part of the definition. The forms are equal in algebra but not in
    // rounding or in the sign of zero, so moving a line can change the expected bits.
    if (a == 1.0 && b == 1.0) return x + y;
    if (a == 1.0 && b == -1.0) return x - y;
    if (a == -1.0 && b == 1.0) return y - x;
    if (a == 1.0) return (b * y) + x;
    if (b == 1.0) return (a * x) + y;
    // This must stay ahead of the a == b test, which a = b = -1 also meets. With x = 0.0 and y =
    // -0.0 this line gives 0.0 - 0.0 = 0.0, while a * (x + y) would give -0.0.
    if (a == -1.0) return (b * y) - x;
    if (b == -1.0) return (a * x) - y;
    // The sum is rounded before the one product, unlike the last line, which rounds two products
    // and then their sum. Two zero coefficients end here too, and an infinite or NaN operand then
    // still gives NaN, not 0.
    if (a == b) return a * (x + y);
    if (a == -b) return a * (x - y);
    return (a * x) + (b * y);
}

TEST(NVectorOperations, LinearSumFollowsTheSerialCasesInEveryAliasing) {
    // The pairs drawn from this list reach each branch of linearSumElement: 0.5 with 0.5 the
    // common factor, 0.5 with -0.5 the factored difference, and 3.0 with 0.5 the general form.
    const double coefficients[] = {1.0, -1.0, 0.5, -0.5, 3.0, 0.0};
    inBothModes([&](const char* mode) {
        for (std::size_t n : kLengths) {
            for (double a : coefficients) {
                for (double b : coefficients) {
                    // The operands stay const because two of the three calls below overwrite one
                    // of their inputs; the expected values are worked out from these copies.
                    const Vec x0 = operand(n, 1), y0 = operand(n, 2);
                    Vec want(n, 0.0), want_y(n, 0.0), want_x(n, 0.0);
                    defined([&] {
                        for (std::size_t i = 0; i < n; ++i) {
                            want[i] = linearSumElement(a, x0[i], b, y0[i]);
                            // z = y with b = 1 and z = x with a = 1: the axpy forms.
                            want_y[i] = b == 1.0 ? (a * x0[i]) + y0[i] : want[i];
                            // The role of the operands is swapped here: y is scaled and added to
                            // x, the vector being updated. Only a = 1 takes this form; other pairs
                            // keep the ordinary cases even when the result lands in x.
                            want_x[i] = a == 1.0 ? (b * y0[i]) + x0[i] : want[i];
                        }
                    });
                    // Into a third vector, into y, into x.
                    Vec x = x0, y = y0, z(n, 0.0);
                    { ops::linearSum(a, x, b, y, z); }
                    EXPECT_TRUE(sameResult(z, want))
                        << mode << " n " << n << " a " << a << " b " << b;
                    { ops::linearSum(a, x, b, y, y); }
                    // This call has replaced y by the result, so it is compared with y's own
                    // expected vector.
                    EXPECT_TRUE(sameResult(y, want_y))
                        << mode << " z = y, n " << n << " a " << a << " b " << b;
                    // The last call needs the original y again, and x is still untouched at this
                    // point.
                    y = y0;
                    { ops::linearSum(a, x, b, y, x); }
                    EXPECT_TRUE(sameResult(x, want_x))
                        << mode << " z = x, n " << n << " a " << a << " b " << b;
                }
            }
        }
    });
}

// One row pairs a call on whole vectors with the scalar rule for a single element, so one loop can
// check operations of different signatures.
struct ElementCase {
    const char* name;
    std::function<void(const Vec& x, const Vec& y, Vec& z)> run;
    std::function<double(double x, double y, double z)> element;  // z: the old z[i]
    bool in_place;  // also run with z the same vector as x
};

TEST(NVectorOperations, ElementWiseOperationsEqualTheirDefinitions) {
    // Some arguments are chosen for their edge cases. Adding -0.0 must leave x as it is, whereas
    // adding +0.0 would turn -0.0 into 0.0. Comparing with 1.0 meets elements equal to the
    // threshold, which count as 1, and NaNs, which count as 0. inverseTest keeps the old z where x
    // is a zero of either sign.
    const std::vector<ElementCase> cases = {
        {"constant", [](const Vec&, const Vec&, Vec& z) { ops::constant(-2.5, z); },
         [](double, double, double) { return -2.5; }, false},
        {"product", [](const Vec& x, const Vec& y, Vec& z) { ops::product(x, y, z); },
         [](double x, double y, double) { return x * y; }, true},
        {"divide", [](const Vec& x, const Vec& y, Vec& z) { ops::divide(x, y, z); },
         [](double x, double y, double) { return x / y; }, true},
        {"scale by 0.75", [](const Vec& x, const Vec&, Vec& z) { ops::scale(0.75, x, z); },
         [](double x, double, double) { return 0.75 * x; }, true},
        {"scale by 1", [](const Vec& x, const Vec&, Vec& z) { ops::scale(1.0, x, z); },
         [](double x, double, double) { return x; }, false},
        {"scale by -1", [](const Vec& x, const Vec&, Vec& z) { ops::scale(-1.0, x, z); },
         [](double x, double, double) { return -x; }, false},
        {"absolute", [](const Vec& x, const Vec&, Vec& z) { ops::absolute(x, z); },
         [](double x, double, double) { return std::fabs(x); }, true},
        {"inverse", [](const Vec& x, const Vec&, Vec& z) { ops::inverse(x, z); },
         [](double x, double, double) { return 1.0 / x; }, true},
        {"addConstant", [](const Vec& x, const Vec&, Vec& z) { ops::addConstant(x, -0.0, z); },
         [](double x, double, double) { return x + -0.0; }, true},
        {"compare", [](const Vec& x, const Vec&, Vec& z) { ops::compare(1.0, x, z); },
         [](double x, double, double) { return std::fabs(x) >= 1.0 ? 1.0 : 0.0; }, true},
        {"inverseTest", [](const Vec& x, const Vec&, Vec& z) { ops::inverseTest(x, z); },
         [](double x, double, double z) { return x == 0.0 ? z : 1.0 / x; }, true},
    };
    inBothModes([&](const char* mode) {
        for (const ElementCase& c : cases) {
            for (std::size_t n : kLengths) {
                // z starts with values of its own, not zeros, so an element that an operation
                // should leave alone, or forgets to write, shows up in the comparison.
                const Vec x0 = operand(n, 3), y0 = operand(n, 4), z0 = operand(n, 5);
                Vec want(n, 0.0);
                defined([&] {
                    for (std::size_t i = 0; i < n; ++i) want[i] = c.element(x0[i], y0[i], z0[i]);
                });
                Vec x = x0, y = y0, z = z0;
                { c.run(x, y, z); }
                EXPECT_TRUE(sameResult(z, want)) << c.name << ", " << mode << ", n " << n;
                // x must come back bit for bit, which catches a kernel that uses its input as
                // working space.
                EXPECT_TRUE(sameResult(x, x0)) << c.name << " wrote its operand";
                if (!c.in_place) continue;
                // In place (the kernels' shape for divide, absolute and inverse).
                Vec w = x0;
                defined([&] {
                    // In place, the old z[i] is x[i] itself, so x0 is passed twice. For
                    // inverseTest this means that a zero in x stays there with its sign.
                    for (std::size_t i = 0; i < n; ++i) want[i] = c.element(x0[i], y0[i], x0[i]);
                });
                { c.run(w, y, w); }
                EXPECT_TRUE(sameResult(w, want)) << c.name << " in place, " << mode << ", n " << n;
                // divide's kernel shape: z is the divisor.
                if (std::string(c.name) == "divide") {
                    // The quotients overwrite their own divisors, so each divisor has to be read
                    // before its place is written.
                    Vec d = y0;
                    defined([&] {
                        for (std::size_t i = 0; i < n; ++i) want[i] = x0[i] / y0[i];
                    });
                    { ops::divide(x, d, d); }
                    EXPECT_TRUE(sameResult(d, want))
                        << "divide into the divisor, " << mode << ", n " << n;
                }
            }
        }
    });
}

// Short operands of normal magnitude whose products, sums, differences and
// quotients are subnormal (or cancel to one): the flush-to-zero modes must
// change nothing, down to the smallest operations.
TEST(NVectorOperations, ShortOperandsNearTheSubnormalsKeepTheirBits) {
    // 2^-250 and 2^-251 serve both as elements and as the coefficients of the linear sum. Neither
    // is 1 or -1 and they differ, so that sum takes the general two-product form.
    const double edge = std::ldexp(1.0, -250);
    const double below = std::ldexp(1.0, -251);
    const std::vector<std::vector<double>> xs = {{std::ldexp(1.0, -520), 1.0, -3.0},
                                                 {1.5 * edge, edge, 2.0},
                                                 {below, -below, 1.0},
                                                 {std::ldexp(1.0, -1070), 0.0, 1.0},
                                                 {std::ldexp(1.0, 250), -edge, 0.5}};
    // Row k goes with row k of xs. In row 0 the first product is 2^-520 * 2^-520 = 2^-1040, below
    // the smallest normal 2^-1022 but above the smallest subnormal 2^-1074, so IEEE mode keeps it
    // and a flushing mode would give zero.
    const std::vector<std::vector<double>> ys = {{std::ldexp(1.0, -520), 2.0, 1.0},
                                                 {edge, 1.5 * edge, 2.0},
                                                 {below, below, 1.0},
                                                 {1.0, 5e-324, 1.0},
                                                 {std::ldexp(1.0, -250), edge, 3.0}};
    inBothModes([&](const char* mode) {
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const Vec x = doubles(xs[k]), y = doubles(ys[k]);
            Vec product(3, 0.0), sum(3, 0.0), difference(3, 0.0), quotient(3, 0.0);
            double dot = 0.0, square = 0.0;
            defined([&] {
                for (std::size_t i = 0; i < 3; ++i) {
                    product[i] = x[i] * y[i];
                    sum[i] = (below * x[i]) + (edge * y[i]);
                    // In row 3 the second element is 0.0 - 5e-324 = -5e-324, a subnormal that must
                    // survive the subtraction.
                    difference[i] = x[i] - y[i];
                    // The divisor is scaled first, as the calls below do. In row 3, 5e-324 times
                    // 2^600 is 2^-474 and 0.0 divided by it is 0.0; if the subnormal were read as
                    // zero, the result would be 0/0, a NaN.
                    quotient[i] = x[i] / (y[i] * std::ldexp(1.0, 600));
                    // The sum runs from left to right starting at 0.0; another order could round
                    // differently.
                    dot = dot + x[i] * y[i];
                    square = square + (x[i] * y[i]) * (x[i] * y[i]);
                }
            });
            const std::string at = std::string(mode) + ", operands " + std::to_string(k);
            Vec z(3, 0.0);
            ops::product(x, y, z);
            EXPECT_TRUE(sameResult(z, product)) << "product, " << at;
            ops::linearSum(below, x, edge, y, z);
            EXPECT_TRUE(sameResult(z, sum)) << "linearSum, " << at;
            // Coefficients 1 and -1 select the plain x - y, so no product enters this check.
            ops::linearSum(1.0, x, -1.0, y, z);
            EXPECT_TRUE(sameResult(z, difference)) << "difference, " << at;
            Vec scaled = y;
            // Both steps work in place: scale reads and writes the same vector, then divide
            // replaces the divisor by the quotient.
            ops::scale(std::ldexp(1.0, 600), scaled, scaled);
            ops::divide(x, scaled, scaled);
            EXPECT_TRUE(sameResult(scaled, quotient)) << "divide, " << at;
            EXPECT_TRUE(sameResult(ops::dotProduct(x, y), dot)) << "dotProduct, " << at;
            EXPECT_TRUE(sameResult(ops::weightedSquareSum(x, y), square)) << "square sum, " << at;
        }
    });
}

TEST(NVectorOperations, InverseTestAndConstraintMaskReportWhatTheyFound) {
    Vec x = doubles({2.0, 0.0, -4.0});
    Vec z = doubles({9.0, 9.0, 9.0});
    // A single zero in x makes the result false, but the other elements are still inverted: 2
    // gives 0.5, -4 gives -0.25, and the middle 9 stays.
    EXPECT_FALSE(ops::inverseTest(x, z));
    EXPECT_TRUE(sameResult(z, doubles({0.5, 9.0, -0.25})));
    // The assignment inside the call refills z with two elements and passes z itself on, so the
    // lengths match again.
    EXPECT_TRUE(ops::inverseTest(doubles({1.0, -2.0}), z = doubles({0.0, 0.0})));

    // Constraints 2 (> 0), 1 (>= 0), -1 (<= 0), -2 (< 0), 0 (none).
    const Vec c = doubles({2.0, 2.0, 1.0, 1.0, -1.0, -2.0, -2.0, 0.0});
    const Vec v = doubles({1.0, 0.0, 0.0, -1.0, 0.5, 0.0, -3.0, -7.0});
    // The 5.0 is neither of the mask's values, so an element that was not written cannot pass for
    // a met or a broken constraint.
    Vec m(8, 5.0);
    EXPECT_FALSE(ops::constraintMask(c, v, m));
    // 1 marks a broken constraint: 0.0 is not > 0, -1.0 is not >= 0, 0.5 is not <= 0 and 0.0 is
    // not < 0. The 0.0 under >= 0 passes, and so does -7.0, which has no constraint.
    EXPECT_TRUE(sameResult(m, doubles({0.0, 1.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0})));
    // Negative zero meets <= 0, so nothing is broken and the result is true. m is replaced by a
    // vector of the new length.
    EXPECT_TRUE(ops::constraintMask(doubles({2.0, -1.0}), doubles({3.0, -0.0}), m = Vec(2, 5.0)));
    EXPECT_TRUE(sameResult(m, doubles({0.0, 0.0})));
}

// --- reductions -----------------------------------------------------------

TEST(NVectorOperations, ReductionsEqualTheirSequentialDefinitions) {
    inBothModes([&](const char* mode) {
        for (std::size_t n : kLengths) {
            // Both kinds of data are needed: one NaN among the specials turns a whole sum into
            // NaN, which matches any NaN, so only the ordinary values test the digits of long
            // sums.
            for (bool specials : {false, true}) {
                // id holds ordinary values of both signs, so the mask selects some elements and
                // skips others.
                const Vec x = operand(n, 6, specials), w = weights(n, 7), id = operand(n, 8, false);
                const Vec d = operand(n, 9, specials);
                double dot = 0.0, l1 = 0.0, square = 0.0, masked = 0.0, maximum = 0.0;
                // An empty vector has kBigReal as its minimum, as has a quotient search that finds
                // no nonzero divisor. Otherwise the minimum starts at x[0], and if that is NaN it
                // stays, since no comparison with NaN is true.
                double minimum = n == 0 ? ops::kBigReal : x[0], quotient = ops::kBigReal;
                bool any = false;
                double wrms = 0.0, wrms_mask = 0.0, wl2 = 0.0;
                defined([&] {
                    for (std::size_t i = 0; i < n; ++i) {
                        dot = dot + x[i] * w[i];
                        l1 = l1 + std::fabs(x[i]);
                        const double p = x[i] * w[i];
                        square = square + p * p;
                        if (id[i] > 0.0) masked = masked + p * p;
                        // A NaN fails this comparison and is passed over, while one in x reaches
                        // the l1 sum above.
                        if (std::fabs(x[i]) > maximum) maximum = std::fabs(x[i]);
                        if (i > 0 && x[i] < minimum) minimum = x[i];
                        // Divisors of 0.0 and -0.0 are skipped, but a NaN divisor is unequal to
                        // zero and takes part.
                        if (d[i] != 0.0) {
                            const double q = x[i] / d[i];
                            // When either side is NaN the comparison is false and the newer
                            // quotient wins. Quotients 3, NaN, 5 go from 3 to NaN to 5, so the
                            // result is 5 and not 3; the order of the elements matters.
                            quotient = !any ? q : (quotient < q ? quotient : q);
                            any = true;
                        }
                    }
                    // NaN is not <= 0, so it reaches sqrt and stays NaN. For n = 0 the mean is
                    // 0/0, hence both wrms values are NaN, while the weighted L2 norm of the empty
                    // vector is 0.
                    const auto root = [](double s) { return s <= 0.0 ? 0.0 : std::sqrt(s); };
                    const double count = static_cast<double>(n);
                    wrms = root(square / count);
                    // The masked sum is divided by the full length, not by the number of elements
                    // selected.
                    wrms_mask = root(masked / count);
                    wl2 = root(square);
                });
                const std::string at = std::string(mode) + ", n " + std::to_string(n);
                EXPECT_TRUE(sameResult(ops::dotProduct(x, w), dot)) << "dotProduct, " << at;
                EXPECT_TRUE(sameResult(ops::l1Norm(x), l1)) << "l1Norm, " << at;
                EXPECT_TRUE(sameResult(ops::maxNorm(x), maximum)) << "maxNorm, " << at;
                EXPECT_TRUE(sameResult(ops::minimum(x), minimum)) << "minimum, " << at;
                EXPECT_TRUE(sameResult(ops::weightedSquareSum(x, w), square))
                    << "square sum, " << at;
                EXPECT_TRUE(sameResult(ops::weightedSquareSumMask(x, w, id), masked))
                    << "masked, " << at;
                EXPECT_TRUE(sameResult(ops::wrmsNorm(x, w), wrms)) << "wrmsNorm, " << at;
                EXPECT_TRUE(sameResult(ops::wrmsNormMask(x, w, id), wrms_mask)) << "mask, " << at;
                EXPECT_TRUE(sameResult(ops::weightedL2Norm(x, w), wl2)) << "wl2Norm, " << at;
                EXPECT_TRUE(sameResult(ops::minQuotient(x, d), quotient)) << "minQuotient, " << at;
            }
        }
    });
}

TEST(NVectorOperations, MaxNormPassesOverEveryNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN last, first and inside: the largest magnitude of the rest each time.
    EXPECT_TRUE(sameResult(ops::maxNorm(doubles({0.5, -3.0, 2.0, 1.0, nan})), 3.0));
    // The largest value comes after the first four elements and behind a leading NaN, so neither
    // the start nor a later stretch may let the NaN take over.
    EXPECT_TRUE(sameResult(ops::maxNorm(doubles({nan, -3.0, 2.0, 1.0, 7.0, 0.5})), 7.0));
    // With nothing but NaNs the result is the starting value 0.0, the same as for an empty vector.
    EXPECT_TRUE(sameResult(ops::maxNorm(doubles({nan, nan})), 0.0));
    EXPECT_TRUE(sameResult(ops::maxNorm(Vec(0, 0.0)), 0.0));
}

// --- fused and array operations: the standard operations they stand for -----

struct Pointers {
    // The pointers do not own their vectors, which must outlive this object and stay where they
    // are.
    std::vector<Vec*> v;
    // The operator is const yet returns a writable vector, so results can be stored through a
    // const Pointers.
    Vec& operator[](int i) const { return *v[static_cast<std::size_t>(i)]; }
};

// Most expected values come from the single-vector operations, called in the same mode as the
// fused call. The tests above tie those to the scalar definitions, so a failure there should be
// looked at first.
TEST(NVectorOperations, FusedAndArrayOperationsEqualTheirStandardForms) {
    // There are five coefficients for k up to 5, with 1 and -1 among them to meet the special
    // cases of linearSum.
    const double c[] = {0.5, -1.0, 1.0, 3.0, -0.25};
    inBothModes([&](const char* mode) {
        for (std::size_t n : {std::size_t{1}, std::size_t{9}, std::size_t{100}}) {
            for (int k = 1; k <= 5; ++k) {
                const std::string at =
                    std::string(mode) + ", n " + std::to_string(n) + ", k " + std::to_string(k);
                std::vector<Vec> xs, ys;
                for (int i = 0; i < k; ++i) {
                    // Seeds 20 to 24 and 40 to 44 do not overlap, so no two of the vectors share a
                    // seed.
                    xs.push_back(operand(n, 20 + static_cast<unsigned>(i)));
                    ys.push_back(operand(n, 40 + static_cast<unsigned>(i)));
                }
                Pointers X{{}}, Y{{}};
                // The addresses are taken only once xs and ys are complete, because push_back may
                // move the elements and leave earlier pointers dangling.
                for (int i = 0; i < k; ++i) {
                    X.v.push_back(&xs[static_cast<std::size_t>(i)]);
                    Y.v.push_back(&ys[static_cast<std::size_t>(i)]);
                }
                // linearCombination: scale, then the terms added one by one.
                Vec z(n, 0.0), want(n, 0.0);
                ops::linearCombination(k, c, X, z);
                // Two terms correspond to a single linearSum, here 0.5 * x0 - x1. For k = 1 the
                // other branch is just the scale, as its loop does not run.
                if (k == 2) {
                    ops::linearSum(c[0], xs[0], c[1], xs[1], want);
                } else {
                    ops::scale(c[0], xs[0], want);
                    for (int i = 1; i < k; ++i)
                        ops::linearSum(c[i], xs[static_cast<std::size_t>(i)], 1.0, want, want);
                }
                EXPECT_TRUE(sameResult(z, want)) << "linearCombination, " << at;
                // scaleAddMulti into new vectors and in place.
                std::vector<Vec> zs(static_cast<std::size_t>(k), Vec(n, 0.0));
                Pointers Z{{}};
                for (Vec& v : zs) Z.v.push_back(&v);
                ops::scaleAddMulti(k, c, xs[0], Y, Z, false);
                for (int i = 0; i < k; ++i) {
                    ops::linearSum(c[i], xs[0], 1.0, ys[static_cast<std::size_t>(i)], want);
                    EXPECT_TRUE(sameResult(zs[static_cast<std::size_t>(i)], want))
                        << "scaleAddMulti, " << at;
                }
                // dotProductMulti.
                double dots[5];
                ops::dotProductMulti(k, xs[0], Y, dots);
                for (int i = 0; i < k; ++i) {
                    EXPECT_TRUE(sameResult(dots[i],
                                           ops::dotProduct(xs[0], ys[static_cast<std::size_t>(i)])))
                        << at;
                }
                // linearSumVectorArray with distinct arrays, each a linearSum.
                for (double a : {1.0, -1.0, 0.5}) {
                    // Together with a, these values cover the sum, both differences, a single unit
                    // coefficient, equal and opposite factors (0.5 with 0.5 and -0.5) and the
                    // general form (0.5 with 2.0).
                    for (double b : {1.0, -1.0, 2.0, 0.5, -0.5}) {
                        // Z still holds the results of the call before, so an element left
                        // unwritten would normally show up as a stale value.
                        ops::linearSumVectorArray(k, a, X, b, Y, Z, false, false);
                        for (int i = 0; i < k; ++i) {
                            ops::linearSum(a, xs[static_cast<std::size_t>(i)], b,
                                           ys[static_cast<std::size_t>(i)], want);
                            EXPECT_TRUE(sameResult(zs[static_cast<std::size_t>(i)], want))
                                << "linearSumVectorArray a " << a << " b " << b << ", " << at;
                        }
                    }
                }
                // wrmsNormVectorArray.
                double norms[5];
                // The vectors of Y act as weights although they hold negative values and NaNs;
                // only agreement with wrmsNorm is asked for.
                ops::wrmsNormVectorArray(k, X, Y, norms);
                for (int i = 0; i < k; ++i) {
                    EXPECT_TRUE(
                        sameResult(norms[i], ops::wrmsNorm(xs[static_cast<std::size_t>(i)],
                                                           ys[static_cast<std::size_t>(i)])))
                        << at;
                }
                // scaleVectorArray into new vectors (k > 1: a plain product).
                ops::scaleVectorArray(k, c, X, Z, false);
                for (int i = 0; i < k; ++i) {
                    defined([&] {
                        for (std::size_t j = 0; j < n; ++j)
                            want[j] = c[i] * xs[static_cast<std::size_t>(i)][j];
                    });
                    // A single vector corresponds to one scale call, whose result replaces the
                    // products just computed.
                    if (k == 1) ops::scale(c[0], xs[0], want);
                    EXPECT_TRUE(sameResult(zs[static_cast<std::size_t>(i)], want))
                        << "scaleVectorArray, " << at;
                }
            }
        }
    });
}

}  // namespace
}  // namespace simulation_base::testing
