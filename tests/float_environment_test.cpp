// SPDX-License-Identifier: Apache-2.0
// The caller's floating-point environment: the dense kernels and Tspan give
// the default mode's bits and verdicts with the CPU's non-IEEE modes on
// (flush-to-zero, denormals-are-zero and their kin), trap nowhere with the
// invalid exception unmasked where their definitions raise no invalid flag,
// and follow each rounding mode as their definitions do in that mode.
//
// This file is compiled with -frounding-math: the definitions it evaluates
// under a directed rounding mode must not be folded or moved across the
// change of mode.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "expectations.hpp"
#include "float_modes.hpp"
#include "ieee_mode.hpp"
#include "kernel_definitions.hpp"
#include "kernels/paths.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kSignallingNaN = fromBits(0x7FF0000000000123u);
constexpr double kSmallestSubnormal = 0x1p-1074;

bool invalidRaised() { return std::fetestexcept(FE_INVALID) != 0; }

bool anyNaN(const Vec& v) {
    for (double e : v) {
        if (std::isnan(e)) return true;
    }
    return false;
}

// --- Operands. ---
// ordinary: moderate exponents. subnormal: subnormals, the smallest normals,
// zeros and values near 1, so that quotients, products and sums land among
// the subnormals and comparisons meet them. special: the subnormal mix with
// infinities and NaNs (payloads and a signalling one) among them.
enum class Values { ordinary, subnormal, special };

double element(Values kind, std::mt19937_64& rng) {
    const std::uint64_t r = rng();
    const std::uint64_t sign = r & 0x8000000000000000u;
    const std::uint64_t mantissa = r & 0x000FFFFFFFFFFFFFu;
    const std::uint64_t pick = rng() % 8;
    std::uint64_t exponent = 1023 - 20 + (r >> 52) % 41;
    if (kind != Values::ordinary) {
        if (pick < 3) exponent = 0;                      // subnormal
        if (pick == 3) exponent = 1 + (r >> 52) % 2;     // the smallest normals
        if (pick == 4) return fromBits(sign);            // a signed zero
        if (pick >= 5) exponent = 1022 + (r >> 52) % 3;  // near 1
    }
    if (kind == Values::special && rng() % 6 == 0) {
        const double specials[] = {kInf, -kInf, kNaN, fromBits(0xFFF800000000BEEFu),
                                   kSignallingNaN};
        return specials[rng() % 5];
    }
    return fromBits(sign | (exponent << 52) | mantissa);
}

Vec operand(Values kind, std::size_t n, std::mt19937_64& rng) {
    Vec v(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) v[i] = element(kind, rng);
    return v;
}

// Around the vector widths of every path (2, 4 and 8 lanes, main loops of
// four vectors, the infinity norm's 32-element step and its long-operand
// loop beyond 4096), with tails of every kind.
const std::size_t kLengths[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,   15,   16,
                                17, 31, 32, 33, 40, 63, 64, 65, 129, 1001, 4099};

// Calls `check(x, y)` for each length and a few operand pairs of `kind`.
template <class Check>
void forEachOperandPair(Values kind, Check check) {
    std::mt19937_64 rng(0xF10A7 + static_cast<unsigned>(kind));
    for (std::size_t n : kLengths) {
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(::testing::Message() << "n " << n << ", round " << round);
            const Vec x = operand(kind, n, rng);
            const Vec y = operand(kind, n, rng);
            check(x, y);
            if (::testing::Test::HasFailure()) return;  // one report, not thousands
        }
    }
}

// --- The nine kernels as one table. ---
// A raw path runs in the library's IEEE mode (inIeeeMode), as the exported entry point
// that dispatches to it does; "library" is the exported entry points
// themselves. dvpow, dvdot and dvnrm2 have one version for every path.

template <class Call>
void onPath(const KernelPath& path, Call call) {
    if (path.raw == nullptr) {
        call();
    } else {
        sb::detail::inIeeeMode(call);
    }
}

// One row of kKernelRows with its scalar: kernels that take one run with
// 3 and 0.5 and with x's first element (0.5 for an empty x); the others
// ignore it.
struct KernelCase {
    const sb::testing::KernelRow* kernel;
    std::string name;
    std::optional<double> scalar;  // none: x's first element
    bool nanBitsExact;             // NaN operands give the definition's very NaN bits
    bool compares;  // the definition compares operands: a NaN among them raises invalid

    double a(const Vec& x) const { return scalar ? *scalar : x.empty() ? 0.5 : x[0]; }
    // The written operand, or the reduction's value as one element.
    template <class Call>
    Vec call(const Vec& x, const Vec& y, Call call) const {
        if (kernel->shape == sb::testing::Shape::reduction) {
            Vec unwritten = y;
            return Vec(1, call(x, unwritten));
        }
        Vec r = kernel->shape == sb::testing::Shape::inPlace ? x : y;
        call(x, r);
        return r;
    }
    Vec run(const KernelPath& path, const Vec& x, const Vec& y) const {
        return call(x, y, [&](const Vec& in, Vec& out) {
            double s = 0.0;
            onPath(path, [&] { s = path.run(*kernel, a(x), in, out); });
            return s;
        });
    }
    // The row's screened version on a raw path, in the caller's mode: the
    // result where it did the work, none where it declined; `unwritten`
    // whether the operand it writes kept its bits.
    std::optional<Vec> screened(const KernelPath& path, const Vec& x, const Vec& y,
                                bool& unwritten) const {
        const bool inPlace = kernel->shape == sb::testing::Shape::inPlace;
        const Vec before = inPlace ? x : y;
        bool done = false;
        const Vec r = call(x, y, [&](const Vec& in, Vec& out) {
            double value = 0.0;
            const std::size_t n = inPlace ? out.size() : in.size();
            done = kernel->screened(*path.raw, a(x), in.data(), out.data(), n, value);
            return value;
        });
        unwritten = kernel->shape == sb::testing::Shape::reduction || sameBits(r, before);
        if (!done) return std::nullopt;
        return r;
    }
    Vec definition(const Vec& x, const Vec& y) const {
        return call(x, y, [&](const Vec& in, Vec& out) {
            const std::size_t n =
                kernel->shape == sb::testing::Shape::inPlace ? out.size() : in.size();
            return kernel->model(a(x), in.data(), out.data(), n);
        });
    }
};

// Where two NaNs meet in a sum or product, which one comes out is open
// (dense_kernels_test.cpp covers that); the rows that promise no NaN bits
// get NaN-free operands.
std::vector<KernelCase> kernelRows() {
    std::vector<KernelCase> rows;
    for (const sb::testing::KernelRow& k : sb::testing::kKernelRows) {
        const bool exact = k.nanBits == sb::testing::NaNBits::exact;
        if (!k.takesScalar) {
            rows.push_back({&k, k.name, 0.0, exact, k.compares});
            continue;
        }
        rows.push_back({&k, std::string(k.name) + " a = x[0]", std::nullopt, exact, k.compares});
        for (double scalar : {3.0, 0.5}) {
            rows.push_back({&k, std::string(k.name) + " a = " + std::to_string(scalar), scalar,
                            exact, k.compares});
        }
    }
    return rows;
}

const std::vector<KernelCase> kKernels = kernelRows();

class KernelEnvironment : public ::testing::TestWithParam<KernelPath> {
protected:
    void SetUp() override { sb::testing::skipUnlessTheCpuRuns(GetParam()); }
};

// The issue that made these tests: under flush-to-zero, dvnrminf of n copies
// of the largest subnormal returned it for some lengths and zero for others,
// dvabs returned it unchanged and dvmax returned zero.
TEST_P(KernelEnvironment, NonIeeeModesOnGiveTheDefaultModesBits) {
    if (NonIeeeModes::names() == nullptr) GTEST_SKIP() << "this architecture has no such mode";
    if (!NonIeeeModes::settable()) GTEST_SKIP() << NonIeeeModes::names() << " cannot be set here";
    {
        const NonIeeeModes modes;
        RecordProperty("flushes", NonIeeeModes::flushes() ? "yes" : "no (emulator or checker)");
    }
    // Round-to-nearest, and downwards: switching the modes must leave the
    // rounding mode as the caller set it.
    for (int rounding : {FE_TONEAREST, FE_DOWNWARD}) {
        for (const KernelCase& row : kKernels) {
            for (Values kind : {Values::subnormal, Values::special}) {
                if (kind == Values::special && !row.nanBitsExact) continue;
                SCOPED_TRACE(::testing::Message()
                             << row.name << ", values " << static_cast<int>(kind)
                             << ", rounding mode " << rounding);
                forEachOperandPair(kind, [&](const Vec& x, const Vec& y) {
                    const RoundingMode mode(rounding);
                    ASSERT_TRUE(mode.set());
                    const Vec want = row.definition(x, y);  // without the modes
                    const NonIeeeModes modes;
                    const Vec got = row.run(GetParam(), x, y);
                    EXPECT_TRUE(NonIeeeModes::on())
                        << "the call did not restore " << NonIeeeModes::names();
                    EXPECT_EQ(std::fegetround(), rounding) << "the call changed the rounding mode";
                    EXPECT_TRUE(sameBits(got, want));
                });
            }
        }
    }
    const Vec largestSubnormal(40, fromBits(0x000FFFFFFFFFFFFFu));
    for (const KernelCase& row : kKernels) {
        SCOPED_TRACE(row.name);
        const Vec want = row.definition(largestSubnormal, largestSubnormal);
        const NonIeeeModes modes;
        EXPECT_TRUE(sameBits(row.run(GetParam(), largestSubnormal, largestSubnormal), want));
    }
}

// The short operands where the library looks at the bits to decide whether
// the modes could matter (dvmax and dvnrminf skip the mode register when
// none could): the largest subnormal against the next below it, the
// smallest normal against the largest subnormal, the smallest subnormal
// against its negation, and one subnormal among 32 elements.
// Under denormals-are-zero each would compare as zeros if the look missed it.
TEST(KernelModes, ShortOperandsAtTheSubnormalBoundary) {
    if (NonIeeeModes::names() == nullptr) GTEST_SKIP() << "this architecture has no such mode";
    if (!NonIeeeModes::settable()) GTEST_SKIP() << NonIeeeModes::names() << " cannot be set here";
    struct Case {
        const char* name;
        Vec x;
        Vec y;
    };
    Vec oneSubnormal(32, 0.0);
    oneSubnormal[0] = 5e-324;
    Vec lastSubnormal(32, 1.0);
    lastSubnormal[31] = 2.2250738585072009e-308;
    Vec lastBelow(32, 1.0);
    lastBelow[31] = 2.2250738585072004e-308;
    const Case cases[] = {
        {"the largest subnormal, the next below", Vec(1, 2.2250738585072009e-308),
         Vec(1, 2.2250738585072004e-308)},
        {"the smallest normal, the largest subnormal", Vec(3, 2.2250738585072014e-308),
         Vec(3, -2.2250738585072009e-308)},
        {"+5e-324, -5e-324", Vec(1, 5e-324), Vec(1, -5e-324)},
        {"one subnormal among 32", oneSubnormal, Vec(32, -0.0)},
        {"the largest subnormal, the next below, last of 32", lastSubnormal, lastBelow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec wantMax = c.y;
        sb::testing::seqMax(c.x, wantMax);
        const double wantNorm = sb::testing::seqNrminf(c.x);
        Vec gotMax = c.y;
        double gotNorm = 0.0;
        {
            const NonIeeeModes modes;
            sb::dvmax(c.x, gotMax);
            gotNorm = sb::dvnrminf(c.x);
        }
        EXPECT_TRUE(sameBits(gotMax, wantMax));
        EXPECT_TRUE(sameBits(gotNorm, wantNorm));
    }
}

// 32 elements (the longest screened call), all `rest` but the last, v.
Vec lastOf32(double v, double rest) {
    Vec r(32, rest);
    r[31] = v;
    return r;
}

// Short calls whose operands are all normal but whose products, partial
// sums, quotients or reciprocals are subnormal, each beside one whose
// results stay just normal: with the modes on, each kernel gives the default
// mode's bits (a short call skips the mode register only where its operands
// show that no result can be subnormal).
TEST(KernelModes, ShortCallsWithSubnormalResultsOfNormalOperands) {
    if (NonIeeeModes::names() == nullptr) GTEST_SKIP() << "this architecture has no such mode";
    if (!NonIeeeModes::settable()) GTEST_SKIP() << NonIeeeModes::names() << " cannot be set here";
    struct Case {
        const char* name;
        Vec x;
        Vec y;
        double a;
    };
    const double p = std::ldexp(1.0, -400);   // the smallest power of two that needs no mode
    const double q = std::ldexp(1.0, -401);   // below it
    const double big = std::ldexp(1.0, 650);  // a divisor that makes quotients subnormal
    const Case cases[] = {
        {"products p * p", Vec(3, p), Vec(3, p), p},
        {"products q * q, subnormal", Vec(3, q), Vec(3, q), q},
        {"products of 2^-537 and 2^-537, subnormal", Vec(2, std::ldexp(1.0, -537)),
         Vec(2, std::ldexp(1.0, -537)), std::ldexp(1.0, -537)},
        {"a partial sum cancelled to a subnormal",
         Vec::of({std::ldexp(1.0 + 0x1p-52, -500), -std::ldexp(1.0, -500)}),
         Vec::of({std::ldexp(1.0, -522), std::ldexp(1.0, -522)}), 1.0},
        {"quotients p / 2^650, subnormal", Vec(2, p), Vec(2, big), 1.0},
        {"reciprocals of 2^1023, subnormal", Vec(4, std::ldexp(1.0, 1023)), Vec(4, 1.0), 1.0},
        {"reciprocals of 2^400", Vec(4, std::ldexp(1.0, 400)), Vec(4, 1.0), 1.0},
        {"a subnormal product last of 32", lastOf32(std::ldexp(1.0, -530), 0.0),
         lastOf32(std::ldexp(1.0, -530), 0.0), std::ldexp(1.0, -530)},
        {"a subnormal quotient last of 32", lastOf32(std::ldexp(1.0, -600), 0.0),
         lastOf32(std::ldexp(1.0, 470), 1.0), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const KernelCase& row : kKernels) {
            SCOPED_TRACE(row.name);
            const Vec want = row.definition(c.x, c.y);
            Vec got(0, 0.0);
            {
                const NonIeeeModes modes;
                got = row.run(KernelPath{"library", nullptr}, c.x, c.y);
            }
            EXPECT_TRUE(sameBits(got, want));
        }
        // dvaxpy with this case's a (the rows take a from x).
        Vec wantAxpy = c.y;
        sb::testing::seqAxpy(c.a, c.x, wantAxpy);
        Vec gotAxpy = c.y;
        {
            const NonIeeeModes modes;
            sb::dvaxpy(c.a, c.x, gotAxpy);
        }
        EXPECT_TRUE(sameBits(gotAxpy, wantAxpy));
    }
}

// The screened kernels of every path, which run in the caller's mode: with
// the non-IEEE modes on, each either gives the default mode's bits or
// declines and writes nothing; on ordinary operands (all in every kernel's
// range) each does the work.
TEST_P(KernelEnvironment, ScreenedKernelsGiveTheDefaultModesBitsOrDecline) {
    if (GetParam().raw == nullptr) GTEST_SKIP() << "the screened kernels are the paths' own";
    for (const KernelCase& row : kKernels) {
        if (row.kernel->screened == nullptr) continue;
        for (Values kind : {Values::ordinary, Values::subnormal, Values::special}) {
            if (kind == Values::special && !row.nanBitsExact) continue;
            SCOPED_TRACE(::testing::Message() << row.name << ", values " << static_cast<int>(kind));
            forEachOperandPair(kind, [&](const Vec& x, const Vec& y) {
                const Vec want = row.definition(x, y);
                bool unwritten = false;
                std::optional<Vec> got;
                {
                    const NonIeeeModes modes;
                    got = row.screened(GetParam(), x, y, unwritten);
                }
                if (kind == Values::ordinary) {
                    ASSERT_TRUE(got.has_value()) << "declined";
                }
                if (got) {
                    EXPECT_TRUE(sameBits(*got, want));
                } else {
                    EXPECT_TRUE(unwritten) << "declined, but wrote its operand";
                }
            });
        }
    }
}

// The screens at every index of short operands, on every path: zeros and
// ones around one pair of elements that some mode changes the result of (a
// comparison of subnormals, a product, quotient or reciprocal that is
// subnormal, a subnormal sum of a product and -0; an infinity, which some
// screens let through), at each index of every length up to 34 (so every
// chunk of a screen: whole vectors of the widest path, then halves down to
// one element, and the longest screened call with its neighbours).
TEST_P(KernelEnvironment, ScreensFindAnOperandOutOfRangeAtEveryIndex) {
    if (GetParam().raw == nullptr) GTEST_SKIP() << "the screened kernels are the paths' own";
    if (NonIeeeModes::names() == nullptr) GTEST_SKIP() << "this architecture has no such mode";
    if (!NonIeeeModes::settable()) GTEST_SKIP() << NonIeeeModes::names() << " cannot be set here";
    const double tiny = std::ldexp(1.0, -530);
    const std::pair<double, double> pairs[] = {
        {fromBits(0x000FFFFFFFFFFFFFu), fromBits(0x000FFFFFFFFFFFFEu)},
        {tiny, tiny},
        {tiny, -0.0},
        {std::ldexp(1.0, -600), std::ldexp(1.0, 470)},
        {1.0, std::ldexp(1.0, 1023)},
        {kInf, 1.0},
        {1.0, -kInf},
    };
    for (const KernelCase& row : kKernels) {
        if (row.kernel->screened == nullptr) continue;
        for (const auto& [v, w] : pairs) {
            for (std::size_t n = 1; n <= 34; ++n) {
                for (std::size_t at = 0; at < n; ++at) {
                    SCOPED_TRACE(::testing::Message() << row.name << ", " << hex(v) << " and "
                                                      << hex(w) << " at " << at << " of " << n);
                    Vec x(n, 0.0);
                    Vec y(n, 1.0);
                    x[at] = v;
                    y[at] = w;
                    const Vec want = row.definition(x, y);
                    bool unwritten = false;
                    std::optional<Vec> got;
                    {
                        const NonIeeeModes modes;
                        got = row.screened(GetParam(), x, y, unwritten);
                    }
                    if (got) {
                        ASSERT_TRUE(sameBits(*got, want));
                    } else {
                        ASSERT_TRUE(unwritten) << "declined, but wrote its operand";
                    }
                }
            }
        }
    }
}

// With FE_INVALID unmasked, a kernel may trap only where its definition
// raises the invalid flag: on a NaN compared (dvmax, dvnrminf) or an
// invalid operation (0/0, inf - inf, inf * 0, pow of a negative base). Every
// operand pair is first run through the definition with the trap masked;
// where it raises nothing, the kernel runs with the trap armed (a trap stops
// the test program) and must raise nothing either. Where the CPU cannot trap,
// the flag alone is checked.
TEST_P(KernelEnvironment, NoInvalidTrapWhereTheDefinitionRaisesNone) {
    std::size_t armedRuns = 0;
    for (const KernelCase& row : kKernels) {
        for (Values kind : {Values::ordinary, Values::subnormal, Values::special}) {
            SCOPED_TRACE(::testing::Message() << row.name << ", values " << static_cast<int>(kind));
            forEachOperandPair(kind, [&](const Vec& x, const Vec& y) {
                std::feclearexcept(FE_ALL_EXCEPT);
                const Vec want = row.definition(x, y);
                // A comparison with a NaN raises invalid in C (and IEEE 754),
                // though GCC 12 on POWER compiles the definition's > as a
                // quiet compare: a NaN compared counts as raising.
                if (invalidRaised() || (row.compares && (anyNaN(x) || anyNaN(y)))) return;
                Vec got(0, 0.0);
                bool raised = false;
                {
                    const TrappingInvalid trap;
                    got = row.run(GetParam(), x, y);
                    raised = invalidRaised();
                    armedRuns += trap.armed() ? 1u : 0u;
                }
                EXPECT_FALSE(raised) << "the invalid flag, which the definition does not raise";
                if (row.nanBitsExact || kind != Values::special) {
                    EXPECT_TRUE(sameBits(got, want));
                }
            });
        }
    }
    RecordProperty("runs_with_the_trap_armed", static_cast<int>(armedRuns));
}

// Each kernel raises exactly the flags its definition raises, on every
// operand pair and path: the same operations on the same values, and the
// comparisons of dvmax and dvnrminf raising invalid on a NaN as theirs do.
// (On POWER, where GCC 12 compiles the definition's > as a quiet compare and
// the vector compares signal, invalid is left out where a NaN is compared.)
TEST_P(KernelEnvironment, RaisesExactlyTheFlagsOfTheDefinition) {
    for (const KernelCase& row : kKernels) {
        for (Values kind : {Values::ordinary, Values::subnormal, Values::special}) {
            SCOPED_TRACE(::testing::Message() << row.name << ", values " << static_cast<int>(kind));
            forEachOperandPair(kind, [&](const Vec& x, const Vec& y) {
                // The five flags of IEEE 754 (FE_ALL_EXCEPT holds x86's
                // denormal-operand flag too in some C libraries).
                int compared = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;
#if defined(__powerpc64__)
                if (row.compares && (anyNaN(x) || anyNaN(y))) compared &= ~FE_INVALID;
#endif
                std::feclearexcept(FE_ALL_EXCEPT);
                static_cast<void>(row.definition(x, y));
                const int want = std::fetestexcept(compared);
                std::feclearexcept(FE_ALL_EXCEPT);
                static_cast<void>(row.run(GetParam(), x, y));
                const int got = std::fetestexcept(compared);
                std::feclearexcept(FE_ALL_EXCEPT);
                EXPECT_EQ(got, want) << "flags raised: " << got << ", by the definition: " << want;
            });
        }
    }
}

// In each rounding mode, each kernel gives the bits its definition gives in
// that mode. dvpow is compared with the C library's pow called in the same
// mode: that shows the kernel keeps the mode and calls pow on each element,
// not how well pow rounds.
TEST_P(KernelEnvironment, EachRoundingModeAsTheDefinitionInThatMode) {
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        for (const KernelCase& row : kKernels) {
            for (Values kind : {Values::ordinary, Values::subnormal}) {
                SCOPED_TRACE(::testing::Message() << row.name << ", rounding mode " << mode
                                                  << ", values " << static_cast<int>(kind));
                forEachOperandPair(kind, [&](const Vec& x, const Vec& y) {
                    const RoundingMode rounding(mode);
                    ASSERT_TRUE(rounding.set());
                    const Vec want = row.definition(x, y);
                    const Vec got = row.run(GetParam(), x, y);
                    EXPECT_EQ(std::fegetround(), mode) << "the call changed the rounding mode";
                    EXPECT_TRUE(sameBits(got, want));
                });
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, KernelEnvironment, ::testing::ValuesIn(sb::testing::allPaths()),
                         [](const ::testing::TestParamInfo<KernelPath>& param) {
                             return std::string(param.param.name);
                         });

// --- Tspan. ---

// The ordered definition of the vector constructor's rule, as written: the
// direction from the ends, then each step in turn, equality before
// direction, with the plain comparisons (== quiet, > signalling on a NaN).
// Returns the identifier, or nullptr for a span.
const char* orderedDefinition(const Points& t) {
    const std::size_t n = t.size();
    if (n < 2) return id::kTspanTimePointsTooFew;
    const double d = t[n - 1] > t[0] ? 1.0 : -1.0;
    for (std::size_t i = 1; i < n; ++i) {
        if (t[i] == t[i - 1]) return id::kTspanTimePointsNotUnique;
        const double s = t[i] > t[i - 1] ? 1.0 : -1.0;
        if (s != d) return id::kTspanTimePointsNotMonotonic;
    }
    return nullptr;
}

bool anyNaN(const Points& t) {
    for (double v : t) {
        if (std::isnan(v)) return true;
    }
    return false;
}

Points ramp(std::size_t n, double step) {
    Points t(n);
    for (std::size_t i = 0; i < n; ++i) t[i] = step * static_cast<double>(i);
    return t;
}

Points with(Points t, std::size_t at, double v) {
    t[at] = v;
    return t;
}

struct SpanRow {
    std::string name;
    Points points;
};

// NaNs where the ordered definition reaches them and where it stops first;
// faults and NaNs near each other and far apart in long spans; spans of
// subnormals, which denormals-are-zero would make equal to zero.
std::vector<SpanRow> spanRows() {
    const Points rising = ramp(2000, 1.0);
    const Points faultAt700 = with(rising, 700, rising[699]);
    const Points tiny = ramp(1000, kSmallestSubnormal);
    std::vector<SpanRow> rows = {
        {"NaN after a turn", {0, 1, 0.5, kNaN, 2}},
        {"signalling NaN after a turn", {0, 1, 0.5, kSignallingNaN, 2}},
        {"NaN after a repeat", {0, 1, 1, kNaN}},
        {"NaN inside a falling span", {2, kNaN, 0}},
        {"NaN first", {kNaN, 1, 2}},
        {"signalling NaN last", {1, 2, kSignallingNaN}},
        {"fault, then a NaN two blocks on", with(faultAt700, 1500, kNaN)},
        {"fault, then a NaN in its block", with(faultAt700, 800, kNaN)},
        {"NaN, then a fault in its block", with(faultAt700, 600, kNaN)},
        {"fault in the first block, NaN last", with(with(rising, 3, 1.0), 1999, kSignallingNaN)},
        {"subnormals rising from zero", {0, kSmallestSubnormal}},
        {"subnormals across zero", {-kSmallestSubnormal, kSmallestSubnormal}},
        {"subnormals falling across zero", {kSmallestSubnormal, -kSmallestSubnormal}},
        {"subnormal turn", {0, 1e-310, 0}},
        {"subnormal repeat", {1e-310, 2e-310, 2e-310}},
        {"1000 subnormals rising", tiny},
        {"1000 subnormals, one repeated", with(tiny, 900, tiny[899])},
    };
    for (std::size_t n : {2u, 3u, 5u, 17u, 100u, 511u, 512u, 513u, 1025u, 2000u}) {
        rows.push_back({"rising " + std::to_string(n), ramp(n, 0.25)});
        rows.push_back({"falling " + std::to_string(n), ramp(n, -3.0)});
    }
    return rows;
}

// The library's verdict is `want`: the identifier thrown, or a span built.
::testing::AssertionResult buildGives(const Vec& points, const char* want) {
    if (want != nullptr) return sb::testing::throwsMessage([&] { const Tspan span(points); }, want);
    try {
        const Tspan span(points);
    } catch (const vantor::MessageException& e) {
        return ::testing::AssertionFailure() << "threw " << e.identifier();
    }
    return ::testing::AssertionSuccess();
}

// With FE_INVALID unmasked, constructing a span traps only where the
// ordered definition compares a NaN: [0, 1, 0.5, NaN, 2] throws "not
// monotonic" at step 2 and never looks at the NaN. With the trap masked, the
// invalid flag is raised exactly where the definition raises it.
TEST(TspanEnvironment, InvalidExactlyWhereTheOrderedDefinitionRaisesIt) {
    std::size_t armedRuns = 0;
    for (const SpanRow& row : spanRows()) {
        SCOPED_TRACE(row.name);
        const Vec points = sb::testing::doubles(row.points);
        std::feclearexcept(FE_ALL_EXCEPT);
        const char* want = orderedDefinition(row.points);
        const bool definitionRaises = invalidRaised();

        std::feclearexcept(FE_ALL_EXCEPT);
        EXPECT_TRUE(buildGives(points, want));
        EXPECT_EQ(invalidRaised(), definitionRaises) << "the invalid flag";
        if (definitionRaises) continue;
        bool raised = false;
        {
            const TrappingInvalid trap;
            EXPECT_TRUE(buildGives(points, want));
            raised = invalidRaised();
            armedRuns += trap.armed() ? 1u : 0u;
        }
        EXPECT_FALSE(raised);
    }
    RecordProperty("runs_with_the_trap_armed", static_cast<int>(armedRuns));
}

// Every path's flat scan raises nothing on any input, NaNs included, and
// answers "all steps hold" exactly for NaN-free spans that the definition
// accepts; the constructor's ordered loop decides everything else.
TEST(TspanEnvironment, EveryPathsScanRaisesNothing) {
    for (const KernelPath& path : sb::testing::allPaths()) {
        if (path.raw == nullptr) continue;
        const std::optional<bool> runs = sb::testing::cpuRunsPath(path.name);
        ASSERT_TRUE(runs.has_value()) << path.name;
        ASSERT_EQ(path.raw->available(), *runs) << path.name;
        if (!*runs) continue;
        for (const SpanRow& row : spanRows()) {
            SCOPED_TRACE(::testing::Message() << path.name << ", " << row.name);
            const Points& t = row.points;
            const bool want = !anyNaN(t) && orderedDefinition(t) == nullptr;
            Vec copy = Vec::for_overwrite(t.size());
            bool holds = false;
            bool raised = false;
            {
                const TrappingInvalid trap;
                holds = path.raw->allStepsHold(t.data(), copy.data(), t.size());
                raised = invalidRaised();
            }
            EXPECT_EQ(holds, want);
            EXPECT_FALSE(raised);
            EXPECT_TRUE(sameBits(copy, sb::testing::doubles(t))) << "the copy";
        }
    }
}

// The scan compares the points' bits as integers (by their order keys where
// the ends' signs differ, by the bits alone where they agree), in vectors of
// 2, 4 or 8 points on the three paths, after a head of single steps and
// before a tail. Rising and falling ramps across zero, from zero and below
// zero (ordinary and subnormal steps) with one point replaced at every
// position by each value at an edge of the integer order (either NaN, either
// infinity, either zero, either smallest subnormal) or by its neighbour:
// every path, with the non-IEEE modes off and on, answers as the definition
// does in the default mode, and copies every bit.
TEST(TspanEnvironment, EveryPathsScanIsTheRuleAtEveryLanePosition) {
    const double replacements[] = {
        kNaN, -kNaN, kInf, -kInf, 0.0, -0.0, kSmallestSubnormal, -kSmallestSubnormal};
    const bool modesSettable = NonIeeeModes::names() != nullptr && NonIeeeModes::settable();
    std::vector<Points> rows;
    for (std::size_t n : {2u, 3u, 5u, 8u, 9u, 15u, 16u, 17u, 24u, 25u, 33u}) {
        for (const double step : {0.5, -0.5, kSmallestSubnormal, -kSmallestSubnormal}) {
            for (const std::size_t zeroAt : {std::size_t{0}, n / 2, n}) {
                Points ramp(n);
                for (std::size_t i = 0; i < n; ++i) {
                    ramp[i] = step * (static_cast<double>(i) - static_cast<double>(zeroAt));
                }
                rows.push_back(ramp);
                for (std::size_t p = 0; p < n; ++p) {
                    for (const double value : replacements) rows.push_back(with(ramp, p, value));
                    rows.push_back(with(ramp, p, ramp[p == 0 ? 1 : p - 1]));
                }
            }
        }
    }
    for (const KernelPath& path : sb::testing::allPaths()) {
        if (path.raw == nullptr || !path.raw->available()) continue;
        for (const Points& t : rows) {
            const bool want = !anyNaN(t) && orderedDefinition(t) == nullptr;
            for (const bool modesOn : {false, true}) {
                if (modesOn && !modesSettable) continue;
                Vec copy = Vec::for_overwrite(t.size());
                bool holds = false;
                {
                    std::optional<NonIeeeModes> modes;
                    if (modesOn) modes.emplace();
                    holds = path.raw->allStepsHold(t.data(), copy.data(), t.size());
                }
                const ::testing::AssertionResult copied = sameBits(copy, sb::testing::doubles(t));
                if (holds != want || !copied) {
                    ADD_FAILURE() << path.name << (modesOn ? ", modes on: " : ", modes off: ")
                                  << ::testing::PrintToString(t) << (holds ? " held" : " failed")
                                  << (copied ? "" : ", the copy differs");
                }
            }
        }
    }
}

// Every member that compares or subtracts points, in the non-IEEE modes:
// the verdicts and the bits of the default mode, and the modes still on
// afterwards, a throw included.
TEST(TspanEnvironment, NonIeeeModesOnGiveTheDefaultModesVerdictsAndBits) {
    if (NonIeeeModes::names() == nullptr) GTEST_SKIP() << "this architecture has no such mode";
    if (!NonIeeeModes::settable()) GTEST_SKIP() << NonIeeeModes::names() << " cannot be set here";
    for (const SpanRow& row : spanRows()) {
        SCOPED_TRACE(row.name);
        const Vec points = sb::testing::doubles(row.points);
        const char* want = orderedDefinition(row.points);
        const double direction = settled(row.points.back() > row.points.front() ? 1.0 : -1.0);
        const double distance = settled(std::fabs(row.points.back() - row.points.front()));
        const NonIeeeModes modes;
        EXPECT_TRUE(buildGives(points, want));
        EXPECT_TRUE(NonIeeeModes::on()) << "the constructor did not restore the modes";
        EXPECT_EQ(Tspan::diagnose(points).identifier, want) << "diagnose()";
        EXPECT_TRUE(NonIeeeModes::on()) << "diagnose() did not restore the modes";
        if (want != nullptr) continue;
        const Tspan span(points);
        EXPECT_TRUE(sameBits(span.direction(), direction));
        EXPECT_TRUE(sameBits(span.distance(), distance));
        EXPECT_TRUE(NonIeeeModes::on()) << "an accessor did not restore the modes";
    }

    const std::pair<double, double> ends[] = {
        {kSmallestSubnormal, 0.0}, {0.0, -kSmallestSubnormal}, {-1e-310, 1e-310}, {1e-310, 1e-310}};
    for (const auto& end : ends) {
        const double t0 = end.first;
        const double tf = end.second;
        SCOPED_TRACE(::testing::Message() << "ends " << t0 << ", " << tf);
        // All in the default mode, before the modes go on.
        const char* want = settled(t0 == tf) ? id::kTspanTimePointsNotUnique : nullptr;
        const char* wantFromZero = settled(tf == 0.0) ? id::kTspanTimePointsNotUnique : nullptr;
        const double distance = settled(std::fabs(tf - t0));
        const double directionFromZero = settled(tf > 0.0 ? 1.0 : -1.0);
        const Vec points = sb::testing::doubles({t0, tf});
        const NonIeeeModes modes;
        EXPECT_TRUE(buildGives(points, want));
        if (want != nullptr) {
            EXPECT_THROWS_MESSAGE(Tspan(t0, tf), want);
        } else {
            EXPECT_TRUE(sameBits(Tspan(t0, tf).distance(), distance));
        }
        if (wantFromZero != nullptr) {
            EXPECT_THROWS_MESSAGE(Tspan{tf}, wantFromZero);
        } else {
            EXPECT_TRUE(sameBits(Tspan(tf).direction(), directionFromZero));
        }
        EXPECT_TRUE(NonIeeeModes::on());
    }
}

// distance() is last() - first() rounded in the current mode, then its sign
// cleared; an inexact difference tells the modes apart (and so does one that
// overflows: +inf upwards and to nearest, the largest double downwards and
// towards zero). Computing first() - last() instead would round the other
// way in the directed modes.
TEST(TspanEnvironment, DistanceInEachRoundingMode) {
    const std::pair<double, double> ends[] = {
        {1e-20, 1.0},    {1.0, 1e-20},     {-1.0, 1e-20},
        {0.1, 0.7},      {0.7, -0.1},      {-1e308, 1e308},
        {1e308, -1e308}, {3.0, 1.0 / 3.0}, {-0x1p-1074, 0x1p-1060},
    };
    for (const auto& end : ends) {
        const double t0 = end.first;
        const double tf = end.second;
        const Tspan span(t0, tf);
        const Tspan fromVector(sb::testing::doubles({t0, 0.5 * t0 + 0.5 * tf, tf}));
        for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
            SCOPED_TRACE(::testing::Message() << "ends " << t0 << ", " << tf << ", mode " << mode);
            const RoundingMode rounding(mode);
            ASSERT_TRUE(rounding.set());
            volatile double first = t0;
            volatile double last = tf;
            const double want = std::fabs(last - first);
            EXPECT_TRUE(sameBits(span.distance(), want));
            EXPECT_TRUE(sameBits(fromVector.distance(), want));
            EXPECT_EQ(std::fegetround(), mode);
        }
    }
}

}  // namespace
