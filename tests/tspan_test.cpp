// SPDX-License-Identifier: Apache-2.0
// Tspan: validation and its order of tests, checked against an independent
// model of the rule on every short sequence; bit preservation; the two-point
// constructors; copy, assignment, the conversion; heap traffic and failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"
#include "test_values.hpp"
#include "tspan_model.hpp"

namespace {

using Bits = std::vector<std::uint64_t>;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaNs whose bits a careless copy or store would change: a signalling NaN
// (quiet bit clear) and a negative quiet NaN, each with a payload.
const double kSignallingNaN = fromBits(0x7FF0000000000123u);
const double kNegativeNaN = fromBits(0xFFF80000000ABCDEu);

Bits bitsOf(const Points& p) {
    Bits b;
    for (double x : p) b.push_back(bits(x));
    return b;
}

Bits bitsOf(const FixedVector<double>& v) { return bitsOf(Points(v.begin(), v.end())); }

const FixedVector<double>& pointsOf(const Tspan& span) { return span; }

std::string describe(const Points& p) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < p.size(); ++i) out << (i == 0 ? "" : ", ") << p[i];
    out << ']';
    return out.str();
}

// The heap requests of building a span from n points: one block of exactly
// n doubles, none for an empty vector.
std::vector<std::size_t> oneBlockFor(std::size_t n) {
    return n == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{n * sizeof(double)};
}

// Distances compare by bits; a NaN distance need only be a NaN with its sign
// bit clear, since which NaN a subtraction yields is the processor's choice.
::testing::AssertionResult sameDistance(double actual, double expected) {
    const bool same = std::isnan(expected) ? std::isnan(actual) && !std::signbit(actual)
                                           : bits(actual) == bits(expected);
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "distance " << actual << " (bits " << std::hex
                                         << bits(actual) << "), expected " << expected;
}

// Every point, through the conversion and through first()/last(), has the
// bits it was given; direction and distance are as expected.
void expectSpan(const Tspan& span, const Points& points, double direction, double distance) {
    EXPECT_EQ(bitsOf(pointsOf(span)), bitsOf(points));
    EXPECT_EQ(bits(span.first()), bits(points.front()));
    EXPECT_EQ(bits(span.last()), bits(points.back()));
    EXPECT_EQ(bits(span.direction()), bits(direction));
    EXPECT_TRUE(sameDistance(span.distance(), distance));
}

// The reference model of the acceptance rule (shared with the fuzz target):
// the library's identifier of its rejection, or nullptr for a span.
const char* modelVerdict(const Points& t) {
    const simulation_base::model::SpanValidation v = simulation_base::model::validateSpan(t);
    return v.verdict == simulation_base::model::Verdict::accepted
               ? nullptr
               : simulation_base::model::libraryIdentifier(v.identifier);
}

double modelDirection(const Points& t) {
    return fromBits(simulation_base::model::directionBits(t.front(), t.back()));
}

double modelDistance(const Points& t) {
    return fromBits(simulation_base::model::distanceBits(t.front(), t.back()));
}

// A span built from t meets the model: the model's rejection, or a span
// with the model's direction and distance that keeps every point.
void expectModelVerdict(const Points& t) {
    const FixedVector<double> points = doubles(t);
    const char* const expected = modelVerdict(t);
    if (expected != nullptr) {
        EXPECT_THROWS_MESSAGE(Tspan{points}, expected);
        return;
    }
    std::optional<Tspan> span;
    EXPECT_NO_THROW(span.emplace(points));
    if (span) expectSpan(*span, t, modelDirection(t), modelDistance(t));
}

TEST(TspanInterface, OneArgumentConstructorsAreExplicitAndTheSpanIsOneVector) {
    // `Tspan s = 5.0;` and `Tspan s = vector;` must not compile; direct
    // construction must.
    static_assert(!std::is_convertible_v<double, Tspan>);
    static_assert(!std::is_convertible_v<int, Tspan>);
    static_assert(!std::is_convertible_v<FixedVector<double>, Tspan>);
    static_assert(!std::is_convertible_v<const FixedVector<double>&, Tspan>);
    static_assert(std::is_constructible_v<Tspan, double>);
    static_assert(std::is_constructible_v<Tspan, const FixedVector<double>&>);
    static_assert(std::is_constructible_v<Tspan, double, double>);
    static_assert(!std::is_default_constructible_v<Tspan>);
    // Read-only access to the points, and nothing stored beside them.
    static_assert(std::is_convertible_v<const Tspan&, const FixedVector<double>&>);
    static_assert(!std::is_convertible_v<Tspan&, FixedVector<double>&>);
    static_assert(!std::is_polymorphic_v<Tspan>);
    static_assert(sizeof(Tspan) == sizeof(FixedVector<double>));
}

struct Rejection {
    const char* name;
    Points points;
    const char* identifier;
};

// Where a sequence holds several faults, the row shows which one wins.
const Rejection kRejections[] = {
    {"empty", {}, id::kTspanTimePointsTooFew},
    {"one point", {1.0}, id::kTspanTimePointsTooFew},
    {"one NaN", {kNaN}, id::kTspanTimePointsTooFew},
    {"equal pair", {1, 1}, id::kTspanTimePointsNotUnique},
    {"+0 then -0", {0.0, -0.0}, id::kTspanTimePointsNotUnique},
    {"-0 then +0", {-0.0, 0.0}, id::kTspanTimePointsNotUnique},
    {"+inf twice", {kInf, kInf}, id::kTspanTimePointsNotUnique},
    {"equal step in a rising span: equality before direction",
     {1, 2, 2},
     id::kTspanTimePointsNotUnique},
    {"equal at step 1", {1, 1, 0}, id::kTspanTimePointsNotUnique},
    {"falling, then equal", {2, 1, 1}, id::kTspanTimePointsNotUnique},
    {"equality at step 1 beats a turn at step 2", {1, 1, 2, 0}, id::kTspanTimePointsNotUnique},
    {"equal ends make the span fall: step 1 rises", {1, 2, 1}, id::kTspanTimePointsNotMonotonic},
    {"equal zero ends", {0, 1, 0}, id::kTspanTimePointsNotMonotonic},
    {"turn at step 2", {1, 0, 1}, id::kTspanTimePointsNotMonotonic},
    {"turn at step 1, against the ends", {1, 2, 0}, id::kTspanTimePointsNotMonotonic},
    {"turn at the last step", {0, 1, 2, 1.5}, id::kTspanTimePointsNotMonotonic},
    {"direction fault at step 1 beats equality at step 3",
     {1, 2, 1, 1},
     id::kTspanTimePointsNotMonotonic},
    {"NaN between rising ends", {0, kNaN, 2}, id::kTspanTimePointsNotMonotonic},
    {"NaN first, then rising", {kNaN, 1, 2}, id::kTspanTimePointsNotMonotonic},
    {"rising into a NaN end", {1, 2, kNaN}, id::kTspanTimePointsNotMonotonic},
};

TEST(TspanValidation, RejectsEachFaultWithItsIdentifierAndLeaksNothing) {
    for (const Rejection& row : kRejections) {
        SCOPED_TRACE(std::string(row.name) + " " + describe(row.points));
        const FixedVector<double> points = doubles(row.points);
        TestHeap heap;
        EXPECT_EQ(Tspan::diagnose(points).identifier, row.identifier);
        EXPECT_EQ(heap.requestCount(), 0u) << "diagnose() asked the heap";
        EXPECT_THROWS_MESSAGE(Tspan{points}, row.identifier);
        EXPECT_EQ(heap.requestSizes(), oneBlockFor(row.points.size()));
        EXPECT_TRUE(allReleased(heap));
    }
}

struct Acceptance {
    const char* name;
    Points points;
    double direction;
    double distance;
};

const Acceptance kAcceptances[] = {
    {"rising pair", {0, 1}, 1.0, 1.0},
    {"falling pair", {1, 0}, -1.0, 1.0},
    {"falling three", {3, 2, 1}, -1.0, 2.0},
    {"-0 start keeps its sign", {-0.0, 1.0}, 1.0, 1.0},
    {"subnormals around the zeros", {1, 5e-324, 0.0, -5e-324, -1}, -1.0, 2.0},
    {"NaN pair", {kNaN, kNaN}, -1.0, kNaN},
    {"NaN then 1", {kNaN, 1}, -1.0, kNaN},
    {"1 then NaN", {1, kNaN}, -1.0, kNaN},
    {"NaN inside a falling span", {2, kNaN, 0}, -1.0, 2.0},
    {"NaN between equal ends", {0, kNaN, 0}, -1.0, 0.0},
    {"NaN between +0 and -0: distance +0", {0.0, kNaN, -0.0}, -1.0, 0.0},
    {"falling into a NaN end", {3, 2, kNaN}, -1.0, kNaN},
    {"falling from a NaN start", {kNaN, 2, 1}, -1.0, kNaN},
    {"payload NaNs read back unchanged", {kSignallingNaN, 2, -0.0, kNegativeNaN}, -1.0, kNaN},
    {"infinite ends", {-kInf, 0, kInf}, 1.0, kInf},
    {"overflowing distance", {-1e308, 1e308}, 1.0, kInf},
    {"inf - inf: a NaN with the sign bit clear", {kInf, kNaN, kInf}, -1.0, kNaN},
};

TEST(TspanValidation, AcceptsValidSpansAndKeepsEveryBit) {
    for (const Acceptance& row : kAcceptances) {
        SCOPED_TRACE(std::string(row.name) + " " + describe(row.points));
        const FixedVector<double> points = doubles(row.points);
        EXPECT_TRUE(Tspan::diagnose(points).valid());
        TestHeap heap;
        {
            const Tspan span(points);
            expectSpan(span, row.points, row.direction, row.distance);
            ASSERT_EQ(heap.requestSizes(), oneBlockFor(row.points.size()));
            EXPECT_EQ(pointsOf(span).data(), heap.events().front().block);
        }
        EXPECT_EQ(heap.outstanding(), 0u);
    }
}

// The model is only as good as its agreement with the hand-checked cases.
TEST(TspanValidation, ModelAgreesWithTheTables) {
    for (const Rejection& row : kRejections) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(modelVerdict(row.points), row.identifier);
    }
    for (const Acceptance& row : kAcceptances) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(modelVerdict(row.points), nullptr);
        EXPECT_EQ(bits(modelDirection(row.points)), bits(row.direction));
        EXPECT_TRUE(sameDistance(modelDistance(row.points), row.distance));
    }
}

// Long spans, where valid input is checked in vectorised loops: a rising and
// a falling run of 5 to 33 points (around and past a few vector widths, odd
// tails included) with one point replaced by each value that changes a
// comparison, at every position; each verdict is the model's.
TEST(TspanValidation, AgreesWithTheModelOnLongSpansWithOnePointReplaced) {
    const double values[] = {kNaN, -kInf, kInf, -0.0, 0.0, 3.0, 3.5, 100.0};
    for (const std::size_t n : {std::size_t{5}, std::size_t{8}, std::size_t{9}, std::size_t{16},
                                std::size_t{17}, std::size_t{33}}) {
        for (const double step : {1.0, -1.0}) {
            for (std::size_t p = 0; p < n; ++p) {
                for (const double value : values) {
                    Points t(n);
                    for (std::size_t i = 0; i < n; ++i) t[i] = step * static_cast<double>(i);
                    t[p] = value;
                    SCOPED_TRACE(describe(t));
                    expectModelVerdict(t);
                }
            }
        }
    }
}

// Spans of thousands of points, longer than the first-level cache holds:
// one point replaced on each side of every multiple of 4096 and at both
// ends, which also decide the direction; each verdict is the model's, and an
// accepted span keeps every point.
TEST(TspanValidation, AgreesWithTheModelOnSpansOfThousandsOfPoints) {
    const double values[] = {kNaN, -kInf, kInf, 0.5};
    for (const std::size_t n : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097},
                                std::size_t{8193}, std::size_t{12290}}) {
        std::vector<std::size_t> positions = {0, 1, n - 2, n - 1};
        for (std::size_t boundary = 4096; boundary < n; boundary += 4096) {
            for (const std::size_t p : {boundary - 2, boundary - 1, boundary, boundary + 1}) {
                if (p < n) positions.push_back(p);
            }
        }
        for (const double step : {1.0, -1.0}) {
            for (const std::size_t p : positions) {
                for (const double value : values) {
                    Points t(n);
                    for (std::size_t i = 0; i < n; ++i) t[i] = step * static_cast<double>(i);
                    t[p] = value;
                    SCOPED_TRACE("n " + std::to_string(n) + ", step " + std::to_string(step) +
                                 ", point " + std::to_string(p) + " = " + std::to_string(value));
                    expectModelVerdict(t);
                }
            }
        }
        {
            SCOPED_TRACE("unchanged, n " + std::to_string(n));
            Points t(n);
            for (std::size_t i = 0; i < n; ++i) t[i] = static_cast<double>(i);
            const Tspan span(doubles(t));
            expectSpan(span, t, 1.0, static_cast<double>(n - 1));
        }
    }
}

// Every sequence of 0 to 4 points over values that cover each comparison
// outcome: NaN, both infinities, both zeros, and finite values on either side
// (1 + 8 + 64 + 512 + 4096 sequences). Each is built with a working heap and
// compared with the model, then with a failing heap, which must win over any
// rejection.
TEST(TspanValidation, AgreesWithTheModelOnEveryShortSequence) {
    const double values[] = {kNaN, -kInf, -1.0, -0.0, 0.0, 1.0, 2.0, kInf};
    constexpr std::size_t kValues = sizeof values / sizeof values[0];
    TestHeap heap;
    std::size_t accepted = 0;
    for (std::size_t n = 0; n <= 4; ++n) {
        std::size_t count = 1;
        for (std::size_t i = 0; i < n; ++i) count *= kValues;
        for (std::size_t code = 0; code < count; ++code) {
            Points t(n);
            for (std::size_t i = 0, rest = code; i < n; ++i, rest /= kValues) {
                t[i] = values[rest % kValues];
            }
            SCOPED_TRACE(describe(t));
            const FixedVector<double> points = doubles(t);
            const std::size_t before = heap.outstanding();
            heap.clearEvents();
            const char* const expected = modelVerdict(t);
            if (expected != nullptr) {
                EXPECT_THROWS_MESSAGE(Tspan{points}, expected);
            } else {
                ++accepted;
                std::optional<Tspan> span;
                EXPECT_NO_THROW(span.emplace(points));
                if (span) expectSpan(*span, t, modelDirection(t), modelDistance(t));
            }
            EXPECT_EQ(heap.requestSizes(), oneBlockFor(n));
            EXPECT_EQ(heap.outstanding(), before);

            heap.failAll(true);
            if (n == 0) {
                EXPECT_THROWS_MESSAGE(Tspan{points}, id::kTspanTimePointsTooFew);
            } else {
                EXPECT_THROWS_OUT_OF_MEMORY(Tspan{points});
            }
            heap.failAll(false);
            EXPECT_EQ(heap.outstanding(), before);
            if (::testing::Test::HasFailure()) return;  // one failing sequence is enough
        }
    }
    EXPECT_EQ(heap.badReleases(), 0u);
    EXPECT_GT(accepted, 0u);
}

struct PairCase {
    const char* name;
    std::function<Tspan()> make;
    Points points;           // the points the span holds, or would hold
    const char* identifier;  // nullptr when accepted
};

// Each two-point constructor gives the span, or the rejection, that the
// vector constructor gives for the same two points.
TEST(TspanPoints, TwoPointConstructorsMatchTheVectorConstructor) {
    const PairCase cases[] = {
        {"Tspan(5)", [] { return Tspan(5.0); }, {0.0, 5.0}, nullptr},
        {"Tspan(-5): first() is +0", [] { return Tspan(-5.0); }, {0.0, -5.0}, nullptr},
        {"Tspan(-inf)", [] { return Tspan(-kInf); }, {0.0, -kInf}, nullptr},
        {"Tspan(NaN)", [] { return Tspan(kNaN); }, {0.0, kNaN}, nullptr},
        {"Tspan(payload NaN)", [] { return Tspan(kNegativeNaN); }, {0.0, kNegativeNaN}, nullptr},
        {"Tspan(0)", [] { return Tspan(0.0); }, {0.0, 0.0}, id::kTspanTimePointsNotUnique},
        {"Tspan(-0)", [] { return Tspan(-0.0); }, {0.0, -0.0}, id::kTspanTimePointsNotUnique},
        {"Tspan(0, 10)", [] { return Tspan(0.0, 10.0); }, {0.0, 10.0}, nullptr},
        {"Tspan(3, 2)", [] { return Tspan(3.0, 2.0); }, {3.0, 2.0}, nullptr},
        {"Tspan(-0, 1)", [] { return Tspan(-0.0, 1.0); }, {-0.0, 1.0}, nullptr},
        {"Tspan(NaN, NaN)", [] { return Tspan(kNaN, kNaN); }, {kNaN, kNaN}, nullptr},
        {"Tspan(1, NaN)", [] { return Tspan(1.0, kNaN); }, {1.0, kNaN}, nullptr},
        {"Tspan(payload NaNs)",
         [] { return Tspan(kSignallingNaN, kNegativeNaN); },
         {kSignallingNaN, kNegativeNaN},
         nullptr},
        {"Tspan(3, 3)", [] { return Tspan(3.0, 3.0); }, {3.0, 3.0}, id::kTspanTimePointsNotUnique},
        {"Tspan(0, -0)",
         [] { return Tspan(0.0, -0.0); },
         {0.0, -0.0},
         id::kTspanTimePointsNotUnique},
        {"Tspan(-0, 0)",
         [] { return Tspan(-0.0, 0.0); },
         {-0.0, 0.0},
         id::kTspanTimePointsNotUnique},
        {"Tspan(inf, inf)",
         [] { return Tspan(kInf, kInf); },
         {kInf, kInf},
         id::kTspanTimePointsNotUnique},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FixedVector<double> points = doubles(c.points);
        TestHeap heap;
        if (c.identifier != nullptr) {
            EXPECT_THROWS_MESSAGE(c.make(), c.identifier);
            EXPECT_THROWS_MESSAGE(Tspan{points}, c.identifier);
        } else {
            const Tspan span = c.make();
            const Tspan reference(points);
            expectSpan(span, c.points, reference.direction(), reference.distance());
            EXPECT_EQ(bits(span.distance()), bits(reference.distance()));
        }
        EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{16, 16}));
        EXPECT_TRUE(allReleased(heap));

        // The two-element vector comes before the test of the values.
        heap.clearEvents();
        heap.failAll(true);
        EXPECT_THROWS_OUT_OF_MEMORY(c.make());
        heap.failAll(false);
        EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{16}));
        EXPECT_EQ(heap.outstanding(), 0u);
    }
}

TEST(TspanAccess, ConversionIsTheSpanOwnVectorAndAccessorsDoNotAllocate) {
    const FixedVector<double> points = doubles({0, 1, 3});
    TestHeap heap;
    Tspan span(points);
    ASSERT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24}));
    const void* const block = heap.events().front().block;
    heap.clearEvents();
    const FixedVector<double>& view = span;
    EXPECT_EQ(view.data(), block);
    EXPECT_EQ(&pointsOf(span), &view);
    EXPECT_EQ(span.first(), 0.0);
    EXPECT_EQ(span.last(), 3.0);
    EXPECT_EQ(span.direction(), 1.0);
    EXPECT_EQ(span.distance(), 3.0);
    EXPECT_TRUE(heap.events().empty());

    // The reference stays valid and shows the points that replace the old ones.
    span = Tspan(-2.0);
    EXPECT_EQ(&pointsOf(span), &view);
    EXPECT_EQ(bitsOf(view), bitsOf(Points{0.0, -2.0}));
}

// size(), operator[], data(), begin() and end() read the span's own points,
// with their bits, and never allocate.
TEST(TspanAccess, PointsReadWithoutTheVectorAndWithoutTheHeap) {
    const Points points = {-0.0, 1.0, kInf};
    const Tspan span(doubles(points));
    const FixedVector<double>& own = span;
    TestHeap heap;
    ASSERT_EQ(span.size(), 3u);
    EXPECT_EQ(span.data(), own.data());
    EXPECT_EQ(span.begin(), own.data());
    EXPECT_EQ(span.end(), own.data() + 3);
    Points seen;
    for (double t : span) seen.push_back(t);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(bits(span[i]), bits(points[i])) << i;
        EXPECT_EQ(bits(seen[i]), bits(points[i])) << i;
    }
    static_assert(std::is_same_v<decltype(span.data()), const double*>);
    static_assert(std::is_same_v<decltype(span.begin()), const double*>);
    EXPECT_TRUE(heap.events().empty());
}

TEST(TspanCopy, CopyAndAssignmentAreDeepAndKeepEveryBit) {
    const Points p = {kSignallingNaN, 2.0, -0.0, kNegativeNaN};
    std::optional<Tspan> source(std::in_place, doubles(p));
    Tspan target(1.0, 2.0);
    const void* const oldBlock = pointsOf(target).data();
    TestHeap heap;

    const Tspan copy(*source);
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{32}));
    EXPECT_NE(pointsOf(copy).data(), pointsOf(*source).data());

    heap.clearEvents();
    target = *source;
    // One request of exactly the source's size, then the old block's release.
    const std::vector<HeapEvent> events = heap.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, HeapEvent::Kind::request);
    EXPECT_EQ(events[0].bytes, 32u);
    EXPECT_EQ(events[0].block, pointsOf(target).data());
    EXPECT_EQ(events[1].kind, HeapEvent::Kind::release);
    EXPECT_EQ(events[1].block, oldBlock);

    // Moving copies: the source keeps its points, so it stays a valid span.
    heap.clearEvents();
    const Tspan moved(std::move(*source));
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{32}));
    EXPECT_EQ(bitsOf(pointsOf(*source)), bitsOf(p));  // NOLINT(bugprone-use-after-move)

    source.reset();
    expectSpan(copy, p, -1.0, kNaN);
    expectSpan(target, p, -1.0, kNaN);
    expectSpan(moved, p, -1.0, kNaN);
}

TEST(TspanCopy, SelfAssignmentAllocatesNothing) {
    Tspan span(doubles({4, 3, 1}));
    const void* const block = pointsOf(span).data();
    const Tspan& alias = span;
    TestHeap heap;
    span = alias;
    EXPECT_TRUE(heap.events().empty());
    EXPECT_EQ(pointsOf(span).data(), block);
    EXPECT_EQ(bitsOf(pointsOf(span)), bitsOf(Points{4, 3, 1}));
}

}  // namespace
