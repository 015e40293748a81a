// SPDX-License-Identifier: Apache-2.0
// Dense kernels: every instruction-set path against the sequential
// definitions, bit for bit; the documented cases; operand length checks; no
// heap traffic.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "expectations.hpp"
#include "kernel_definitions.hpp"
#include "kernels/paths.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace {

using Path = simulation_base::testing::KernelPath;

// --- Where two NaNs meet. ---
// IEEE 754 leaves open which NaN x + y or x * y returns when both operands are
// NaNs, and CPUs differ in the NaN that an invalid operation (0 / 0, inf - inf,
// inf * 0) makes: x86-64 gives 0xFFF8000000000000, aarch64, POWER and z
// 0x7FF8000000000000. A compiler may also put either operand of a sum or
// product first, since the operations commute. So the sequential definition
// fixes no bits there: the result is right when it is the quieted form of one
// of the NaNs that met, or this CPU's default NaN made on the way. Everywhere
// else the bits are compared as they are.

// The NaN this CPU makes from an invalid operation, found at run time.
double defaultNaN() {
    volatile double zero = 0.0;
    return zero / zero;
}

bool oneOfTheNaNs(double got, const std::vector<double>& inputs) {
    if (!std::isnan(got)) return false;
    if (bits(got) == bits(defaultNaN())) return true;
    for (double v : inputs) {
        if (std::isnan(v) && (bits(v) | 0x0008000000000000) == bits(got)) return true;
    }
    return false;
}

// dvaxpy: y0 is y before the call.
::testing::AssertionResult sameAxpyBits(double a, const Vec& x, const Vec& y0, const Vec& got,
                                        const Vec& want) {
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (bits(got[i]) == bits(want[i])) continue;
        const bool nansMet =
            (std::isnan(a) && std::isnan(x[i])) || (std::isnan(a * x[i]) && std::isnan(y0[i]));
        if (nansMet && oneOfTheNaNs(got[i], {a, x[i], y0[i]})) continue;
        return ::testing::AssertionFailure()
               << "element " << i << ": got " << hex(got[i]) << ", want " << hex(want[i]);
    }
    return ::testing::AssertionSuccess();
}

// dvdot and dvnrm2: NaNs meet in a product of two NaN factors, and in a sum of
// a NaN partial sum (from a NaN term, or from inf - inf) and a NaN term.
::testing::AssertionResult sameDotBits(double got, double want, const Vec& x, const Vec& y) {
    if (bits(got) == bits(want)) return ::testing::AssertionSuccess();
    bool nansMet = false;
    double s = 0.0;
    std::vector<double> inputs;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double p = x[i] * y[i];
        nansMet =
            nansMet || (std::isnan(x[i]) && std::isnan(y[i])) || (std::isnan(s) && std::isnan(p));
        s = s + p;
        inputs.push_back(x[i]);
        inputs.push_back(y[i]);
    }
    if (nansMet && oneOfTheNaNs(got, inputs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << hex(got) << ", want " << hex(want);
}

class DenseKernelPath : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override { simulation_base::testing::skipUnlessTheCpuRuns(GetParam()); }

    /// Every operand comes from the test heap, whose guard after each block
    /// fails the test when a path writes past the end of its vector.
    TestHeap guarded_;
};

// --- Operands. ---

const std::uint64_t kSpecialBits[] = {
    0x0000000000000000, 0x8000000000000000,  // +0, -0
    0x7FF0000000000000, 0xFFF0000000000000,  // +inf, -inf
    0x7FF8000000000000, 0xFFF8000000000000,  // quiet NaNs, both signs
    0x7FF800000000BEEF, 0xFFFC000000012345,  // quiet NaNs with payloads
    0x7FF0000000000001, 0xFFF4000000000777,  // signalling NaNs, both signs
    0x0000000000000001, 0x800FFFFFFFFFFFFF,  // smallest and largest subnormal
    0x0010000000000000, 0x8010000000000000,  // smallest normal, both signs
    0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF,  // largest normal, both signs
    0x3FF0000000000000, 0xBFF0000000000000,  // +1, -1
};

enum class Kind { ordinary, special, anyBits };

// Ordinary values: random sign, mantissa and a moderate exponent. Special:
// one element in three from kSpecialBits. Any bits: uniform 64-bit patterns,
// every class of double in proportion to its share of the encodings.
Vec randomVector(std::size_t n, Kind kind, std::mt19937_64& rng) {
    Vec v(n, 0.0);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kSpecialBits) - 1);
    std::uniform_int_distribution<std::uint64_t> exponent(1023 - 40, 1023 + 40);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t r = rng();
        std::uint64_t b = (r & 0x800FFFFFFFFFFFFF) | (exponent(rng) << 52);
        if (kind == Kind::anyBits) b = r;
        if (kind == Kind::special && rng() % 3 == 0) b = kSpecialBits[pick(rng)];
        v[i] = fromBits(b);
    }
    return v;
}

// Every length from 0 to well past two AVX2 main-loop steps (16 elements),
// so each main loop runs 0, 1 and many times with every tail length; then a
// few long odd lengths.
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> result;
    for (std::size_t n = 0; n <= 70; ++n) result.push_back(n);
    for (std::size_t n : {127u, 1001u, 4099u}) result.push_back(n);
    return result;
}

// Runs `check(x, y)` for every length, operand kind and a few seeds.
template <class Check>
void forEachOperandPair(Check check) {
    std::mt19937_64 rng(20240501);
    for (Kind kind : {Kind::ordinary, Kind::special, Kind::anyBits}) {
        for (std::size_t n : lengths()) {
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << ", n "
                                                  << n << ", round " << round);
                const Vec x = randomVector(n, kind, rng);
                const Vec y = randomVector(n, kind, rng);
                check(x, y);
                if (::testing::Test::HasFailure()) return;  // one report, not thousands
            }
        }
    }
}

// --- Element-wise kernels and the infinity norm, per path. ---

// A row's result against its definition's, by the NaN rules of the row.
::testing::AssertionResult sameRowBits(const KernelRow& row, double a, const Vec& x, const Vec& y0,
                                       const Vec& got, const Vec& want) {
    return row.nanBits == NaNBits::axpy ? sameAxpyBits(a, x, y0, got, want) : sameBits(got, want);
}

// Every kernel with a version per path, on operands x and y (for a kernel of
// one operand, x is the one it works on).
TEST_P(DenseKernelPath, ElementWiseKernelsMatchSequentialDefinition) {
    const Path& path = GetParam();
    forEachOperandPair([&](const Vec& x, const Vec& y) {
        const double a = x.empty() ? 0.1 : x[0];
        for (const KernelRow& row : kKernelRows) {
            if (!row.perPath) continue;
            if (row.shape == Shape::reduction) {
                Vec yGot = y;
                const double want = row.model(a, x.data(), yGot.data(), x.size());
                EXPECT_TRUE(sameBits(path.run(row, a, x, yGot), want)) << row.name;
                EXPECT_TRUE(sameBits(yGot, y)) << row.name << " wrote y";
                continue;
            }
            const Vec& y0 = row.shape == Shape::inPlace ? x : y;
            Vec got = y0;
            Vec want = y0;
            path.run(row, a, x, got);
            row.model(a, x.data(), want.data(), want.size());
            EXPECT_TRUE(sameRowBits(row, a, x, y0, got, want)) << row.name;
        }
    });
}

TEST_P(DenseKernelPath, OneVectorAsBothOperands) {
    const Path& path = GetParam();
    forEachOperandPair([&](const Vec& x, const Vec&) {
        for (const KernelRow& row : kKernelRows) {
            if (!row.perPath || row.shape != Shape::twoOperands) continue;
            Vec got = x;
            Vec want = x;
            path.run(row, -0.75, got, got);
            row.model(-0.75, want.data(), want.data(), want.size());
            EXPECT_TRUE(sameRowBits(row, -0.75, x, x, got, want)) << row.name;
        }
    });
}

// The infinity norm's NaN rules need a NaN at every position, with finite
// values before and after it, and as the last element.
TEST_P(DenseKernelPath, InfinityNormWithOneNaNAtEveryPosition) {
    const Path& path = GetParam();
    std::mt19937_64 rng(7);
    for (std::size_t n : {1u, 2u, 5u, 8u, 9u, 17u, 33u, 1001u}) {
        const Vec base = randomVector(n, Kind::ordinary, rng);
        for (std::size_t at = 0; at < n; at += (n > 40 ? 97 : 1)) {
            for (std::uint64_t nan : {0xFFF800000000BEEFu, 0x7FF0000000000001u}) {
                SCOPED_TRACE(::testing::Message() << "n " << n << ", NaN at " << at);
                Vec x = base;
                x[at] = fromBits(nan);
                EXPECT_TRUE(sameBits(path.nrminf(x), seqNrminf(x)));
                x[n - 1] = -std::numeric_limits<double>::infinity();  // +inf after the NaN
                EXPECT_TRUE(sameBits(path.nrminf(x), seqNrminf(x)));
            }
        }
    }
}

// The documented cases, each vector tiled to 1 and to 5 copies so that the
// case runs both in the scalar tail and in the vector main loop.
struct ElementCase {
    const char* name;
    void (*kernel)(const Path&, Vec& x, Vec& y);
    std::vector<double> x, y, want;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kDefaultNaN = defaultNaN();  // what 0/0 gives on this CPU

const ElementCase kElementCases[] = {
    {"dvdiv signed infinities and 0/0",
     [](const Path& p, Vec& x, Vec& y) { p.div(x, y); },
     {1, 0, -1, 6},
     {2, 0, 0, 3},
     {0.5, kDefaultNaN, -kInf, 2}},
    {"dvinv of signed zeros and infinity",
     [](const Path& p, Vec& x, Vec&) { p.inv(x); },
     {2, -0.0, kInf, 0.0},
     {},
     {0.5, -kInf, 0.0, kInf}},
    {"dvmax keeps y on NaNs and +0 over -0",
     [](const Path& p, Vec& x, Vec& y) { p.max(x, y); },
     {1, kNaN, 3, 0.0},
     {2, 5, kNaN, -0.0},
     {2, 5, kNaN, -0.0}},
    {"dvmax takes the larger x",
     [](const Path& p, Vec& x, Vec& y) { p.max(x, y); },
     {4, -1},
     {2, 0},
     {4, 0}},
    {"dvaxpy rounds the product (FMA would give 2^-55)",
     [](const Path& p, Vec& x, Vec& y) { p.axpy(0.1, x, y); },
     {3.0},
     {-0.3},
     {0x1p-54}},
    // One vector as both operands (no y: the result is in x).
    {"dvaxpy with x as y",
     [](const Path& p, Vec& x, Vec&) { p.axpy(2.0, x, x); },
     {1, 2},
     {},
     {3, 6}},
    {"dvdiv with x as y",
     [](const Path& p, Vec& x, Vec&) { p.div(x, x); },
     {2, 0},
     {},
     {1, kDefaultNaN}},
};

Vec tiled(const std::vector<double>& values, std::size_t copies) {
    std::vector<double> out;
    for (std::size_t c = 0; c < copies; ++c) out.insert(out.end(), values.begin(), values.end());
    return doubles(out);
}

TEST_P(DenseKernelPath, DocumentedElementWiseCases) {
    for (const ElementCase& c : kElementCases) {
        for (std::size_t copies : {1u, 5u}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << copies << " copies");
            const bool inPlace = c.y.empty();  // the result is in x
            Vec x = tiled(c.x, copies);
            Vec y = tiled(c.y, copies);
            c.kernel(GetParam(), x, y);
            EXPECT_TRUE(sameBits(inPlace ? x : y, tiled(c.want, copies)));
        }
    }
}

TEST_P(DenseKernelPath, DocumentedAbsoluteValueAndInfinityNormCases) {
    const Path& path = GetParam();
    Vec x = doubles({-0.0, -3, fromBits(0xFFF800000000BEEF)});
    path.abs(x);
    EXPECT_TRUE(sameBits(x, doubles({0.0, 3, fromBits(0x7FF800000000BEEF)})));

    const struct {
        std::vector<double> x;
        double want;
    } norms[] = {
        {{}, 0.0},          {{-7, 3}, 7},         {{1, kNaN, 2}, 2},
        {{5, kNaN, 1}, 1},  {{1, 5, kNaN}, kNaN}, {{-0.0}, 0.0},
        {{-kInf, 1}, kInf},
    };
    for (const auto& row : norms) {
        SCOPED_TRACE(::testing::Message() << "length " << row.x.size());
        EXPECT_TRUE(sameBits(path.nrminf(doubles(row.x)), row.want));
    }
}

TEST_P(DenseKernelPath, EmptyOperandsReadNothing) {
    const Path& path = GetParam();
    Vec empty(0, 0.0);
    for (const KernelRow& row : kKernelRows) {
        if (!row.perPath) continue;
        SCOPED_TRACE(row.name);
        const double result = path.run(row, 2.0, empty, empty);
        if (row.shape == Shape::reduction) {
            EXPECT_TRUE(sameBits(result, 0.0));
        }
    }
}

// --- The same bits on every CPU. ---
// Fixed operands through every kernel but dvpow (which follows the C
// library's pow), hashed into one digest per kernel. The digests below are
// the same on every architecture and every path; a NaN result counts as "a
// NaN", since its payload follows the CPU. The operands are made from bits by
// a fixed generator, never by floating-point arithmetic, and the digest reads
// the bits by value, so byte order does not enter.

// splitmix64: a fixed sequence on every platform.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// FNV-1a over the 8 bytes of each result's bits, low byte first.
class Digest {
public:
    void add(double v) {
        const bool nan = (bits(v) & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000;
        const std::uint64_t b = nan ? 0x7FF8000000000000 : bits(v);
        for (int k = 0; k < 8; ++k) {
            hash_ = (hash_ ^ ((b >> (8 * k)) & 0xFF)) * 0x100000001B3;
        }
    }
    void add(const Vec& v) {
        for (double e : v) add(e);
    }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325;
};

enum class Mix { ordinary, wideRange, special, cancelling };

// ±0, ±inf, NaNs, subnormals, the extremes of the normal range, huge and tiny.
const std::uint64_t kIdentitySpecials[] = {
    0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000,
    0x7FF8000000000000, 0xFFF800000000BEEF, 0x7FF0000000000001, 0x0000000000000001,
    0x800FFFFFFFFFFFFF, 0x0008000000000000, 0x0010000000000000, 0x8010000000000000,
    0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF, 0x7E37E43C8800759C, 0x01A56E1FC2F8F359,
    0x3FF0000000000000, 0xBFF0000000000000,
};

double identityValue(Mix mix, std::size_t i, SplitMix64& rng) {
    const std::uint64_t r = rng.next();
    const std::uint64_t sign = r & 0x8000000000000000;
    const std::uint64_t mantissa = r & 0x000FFFFFFFFFFFFF;
    const std::uint64_t pick = rng.next();
    std::uint64_t exponent = 1023 - 30 + (pick >> 32) % 61;  // about 1e-9 to 1e9
    switch (mix) {
        case Mix::ordinary:
            break;
        case Mix::wideRange:  // every exponent, subnormals (0) and infinities or NaNs (2047) aside
            exponent = (pick >> 32) % 2047;
            break;
        case Mix::special:
            if (pick % 3 == 0)
                return fromBits(kIdentitySpecials[(pick >> 8) % std::size(kIdentitySpecials)]);
            break;
        case Mix::cancelling:  // large terms of both signs, each followed by its negation
            exponent = 1023 + 40 + (pick >> 32) % 20;
            if (i % 2 == 1) return fromBits((r & 0x7FFFFFFFFFFFFFFF) | 0x8000000000000000);
            break;
    }
    return fromBits(sign | (exponent << 52) | mantissa);
}

// The cancelling mix pairs x[2k + 1] = -x[2k] in bits; that needs the pair's
// first value, so the odd elements are filled from the even ones.
Vec identityVector(Mix mix, std::size_t n, SplitMix64& rng) {
    Vec v(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = identityValue(mix, i, rng);
        if (mix == Mix::cancelling && i % 2 == 1)
            v[i] = fromBits(bits(v[i - 1]) ^ 0x8000000000000000);
    }
    return v;
}

// One digest per row of kKernelRows (0 for dvpow, whose bits follow pow).
std::vector<Digest> identityDigests(const Path& path) {
    std::vector<Digest> digests(std::size(kKernelRows));
    SplitMix64 rng(0x5EED0F0B175);
    for (Mix mix : {Mix::ordinary, Mix::wideRange, Mix::special, Mix::cancelling}) {
        for (std::size_t n :
             {0u, 1u, 2u, 3u, 5u, 8u, 13u, 16u, 17u, 31u, 64u, 99u, 256u, 1000u, 4097u, 5003u}) {
            const Vec x = identityVector(mix, n, rng);
            const Vec y = mix == Mix::cancelling ? Vec(n, 1.0) : identityVector(mix, n, rng);
            const double a = identityValue(mix == Mix::cancelling ? Mix::ordinary : mix, 0, rng);
            for (std::size_t k = 0; k < std::size(kKernelRows); ++k) {
                const KernelRow& row = kKernelRows[k];
                if (row.digest == 0) continue;
                Vec r = row.shape == Shape::inPlace ? x : y;
                const double result = path.run(row, a, x, r);
                if (row.shape == Shape::reduction) {
                    digests[k].add(result);
                } else {
                    digests[k].add(r);
                }
            }
        }
    }
    return digests;
}

TEST_P(DenseKernelPath, SameBitsOnEveryCpu) {
    // The bits assume round-to-nearest and subnormals kept (no flush to zero,
    // no denormals-are-zero): a process started with other settings gets
    // other bits, and this test says so instead of reporting digests.
    ASSERT_EQ(std::fegetround(), FE_TONEAREST) << "the rounding mode is not round-to-nearest";
    volatile double smallestNormal = 0x1p-1022;
    volatile double smallestSubnormal = 0x1p-1074;
    ASSERT_EQ(bits(smallestNormal * 0.5), 0x0008000000000000u) << "results flushed to zero";
    ASSERT_EQ(bits(smallestSubnormal * 1.0), 1u) << "subnormal operands read as zero";

    const std::vector<Digest> got = identityDigests(GetParam());
    for (std::size_t k = 0; k < std::size(kKernelRows); ++k) {
        const KernelRow& row = kKernelRows[k];
        if (row.digest == 0) continue;
        EXPECT_EQ(got[k].value(), row.digest)
            << row.name << ": digest 0x" << std::hex << got[k].value();
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, DenseKernelPath, ::testing::ValuesIn(allPaths()),
                         [](const ::testing::TestParamInfo<Path>& param) {
                             return std::string(param.param.name);
                         });

// --- The kernels with one version for every CPU. ---

/// Operands from the test heap, as for the paths above.
class DenseKernels : public ::testing::Test {
protected:
    TestHeap guarded_;
};

TEST_F(DenseKernels, PowDotAndNrm2MatchSequentialDefinition) {
    forEachOperandPair([](const Vec& x, const Vec& y) {
        EXPECT_TRUE(sameDotBits(simulation_base::dvdot(x, y), seqDot(x, y), x, y)) << "dvdot";
        EXPECT_TRUE(sameDotBits(simulation_base::dvdot(x, x), seqDot(x, x), x, x)) << "x with x";
        EXPECT_TRUE(sameDotBits(simulation_base::dvnrm2(x), std::sqrt(seqDot(x, x)), x, x))
            << "dvnrm2";
        for (double p : {0.5, 2.0, -1.0, 0.0, 3.0, -0.5, 1.5, kInf, -kInf, kNaN}) {
            Vec got = x;
            Vec want = x;
            simulation_base::dvpow(got, p);
            seqPow(want, p);
            EXPECT_TRUE(sameBits(got, want)) << "dvpow, p = " << p;
        }
    });
}

TEST_F(DenseKernels, DocumentedReductionAndPowCases) {
    const Vec ones(8, 1.0);
    // Four partial sums would give 6.0, pairwise summation 4.0.
    EXPECT_TRUE(sameBits(dvdot(doubles({1e16, 1, 1, 1, -1e16, 1, 1, 1}), ones), 3.0));
    EXPECT_TRUE(sameBits(dvdot(doubles({-0.0}), doubles({1.0})), 0.0));
    EXPECT_TRUE(sameBits(dvdot(Vec(5, -0.0), Vec(5, 1.0)), 0.0));  // terms all -0.0, sum +0.0
    const Vec three4 = doubles({3, 4});
    EXPECT_TRUE(sameBits(dvdot(three4, three4), 25.0));
    EXPECT_TRUE(sameBits(dvdot(Vec(0, 0.0), Vec(0, 0.0)), 0.0));
    EXPECT_TRUE(sameBits(dvnrm2(three4), 5.0));
    EXPECT_TRUE(sameBits(dvnrm2(doubles({1e200, 1e200})), kInf));
    EXPECT_TRUE(sameBits(dvnrm2(doubles({1e-200})), 0.0));
    EXPECT_TRUE(sameBits(dvnrm2(Vec(0, 0.0)), 0.0));

    Vec roots = doubles({4, 9});
    simulation_base::dvpow(roots, 0.5);
    EXPECT_TRUE(sameBits(roots, doubles({2, 3})));
    Vec square = doubles({-3});
    simulation_base::dvpow(square, 2.0);
    EXPECT_TRUE(sameBits(square, doubles({9})));
    Vec negativeZero = doubles({-0.0});
    simulation_base::dvpow(negativeZero, 0.5);  // pow gives +0.0 where sqrt gives -0.0
    EXPECT_TRUE(sameBits(negativeZero, doubles({0.0})));
    Vec empty(0, 0.0);
    simulation_base::dvpow(empty, 2.0);
    EXPECT_EQ(empty.size(), 0u);
}

// --- Operand lengths and heap traffic, through the exported entry points. ---

TEST_F(DenseKernels, DifferentLengthsAreRejectedWithNothingWritten) {
    const struct {
        const char* name;
        void (*call)(const Vec& x, Vec& y);
    } kernelsWithTwoOperands[] = {
        {"dvdiv", [](const Vec& x, Vec& y) { simulation_base::dvdiv(x, y); }},
        {"dvmax", [](const Vec& x, Vec& y) { simulation_base::dvmax(x, y); }},
        {"dvaxpy", [](const Vec& x, Vec& y) { simulation_base::dvaxpy(2.0, x, y); }},
        {"dvdot", [](const Vec& x, Vec& y) { static_cast<void>(simulation_base::dvdot(x, y)); }},
    };
    const struct { std::size_t nx, ny; } shapes[] = {{3, 4}, {4, 3}, {0, 5}, {9, 0}};
    for (const auto& kernel : kernelsWithTwoOperands) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(::testing::Message()
                         << kernel.name << ", lengths " << shape.nx << " and " << shape.ny);
            const Vec x(shape.nx, 3.0);
            Vec y(shape.ny, 7.0);
            EXPECT_THROWS_MESSAGE(kernel.call(x, y), id::kFixedVectorInconsistentSize);
            EXPECT_TRUE(sameBits(x, Vec(shape.nx, 3.0)));
            EXPECT_TRUE(sameBits(y, Vec(shape.ny, 7.0)));
        }
    }
}

TEST_F(DenseKernels, NoKernelTouchesTheHeap) {
    Vec x = doubles({1, -2, 3, -4, 5, -6, 7, -8, 9});
    Vec y = doubles({9, 8, 7, 6, 5, 4, 3, 2, 1});
    Vec empty(0, 0.0);
    const auto runAll = [](Vec& a, Vec& b) {
        simulation_base::dvdiv(a, b);
        simulation_base::dvinv(a);
        simulation_base::dvpow(a, 1.5);
        simulation_base::dvabs(a);
        simulation_base::dvmax(a, b);
        simulation_base::dvaxpy(0.5, a, b);
        static_cast<void>(simulation_base::dvdot(a, b));
        static_cast<void>(simulation_base::dvnrm2(a));
        static_cast<void>(simulation_base::dvnrminf(a));
    };
    TestHeap heap;
    runAll(x, y);
    runAll(empty, empty);
    EXPECT_TRUE(heap.events().empty());
}

}  // namespace
