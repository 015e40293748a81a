// SPDX-License-Identifier: Apache-2.0
// Pattern builders and unions: fixed cases, agreement with a set-based model
// on random patterns, dimension and length rejections, heap traffic and
// release on every failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "expectations.hpp"
#include "pattern_union_model.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace simulation_base {

// Readable failure messages for EXPECT_EQ on patterns.
void PrintTo(const SparsityPattern& p, std::ostream* os) {
    *os << p.m() << "-by-" << p.n() << (p.isFull() ? " full" : "") << " nzmax " << p.nzmax()
        << " ir [";
    // The loop runs over all of ir, not just the entries jc counts, so spare entries show in the
    // message. Equality looks at them too, and without them two unequal patterns could print
    // alike.
    for (std::size_t k = 0; k < p.ir().size(); ++k) *os << (k ? " " : "") << p.ir()[k];
    *os << "] jc [";
    for (std::size_t k = 0; k < p.jc().size(); ++k) *os << (k ? " " : "") << p.jc()[k];
    *os << "]";
}

}  // namespace simulation_base

namespace {

// As a column count this makes n + 1 wrap to 0.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// --- the reference model (shared with the fuzz target) --------------------

namespace model = simulation_base::model;

// The whole of ir goes across, spare entries included, so the model has to leave them out of a
// union by itself, just as the code under test does.
model::Pattern modelOf(const SparsityPattern& p) {
    return {p.m(), p.n(), Indices(p.ir().begin(), p.ir().end()),
            Indices(p.jc().begin(), p.jc().end())};
}

// A heap without limits: every storage request of the model succeeds.
model::Verdict anyStorage(std::uint64_t /*count*/, std::size_t /*size*/) {
    return model::Verdict::accepted;
}

// The pattern the model built, or a test failure where it built none.
SparsityPattern patternOf(const model::Built& built) {
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one. After a wrong verdict the test is marked failed, but
    // the lines below still run.
    EXPECT_EQ(built.verdict, model::Verdict::accepted);
    return makePattern(built.pattern.m, built.pattern.n, built.pattern.ir, built.pattern.jc);
}

// An m-by-n pattern whose positions are each present with probability
// `density`, followed by up to three spare entries of any value.
SparsityPattern randomPattern(std::mt19937_64& rng, std::uint64_t m, std::uint64_t n,
                              double density) {
    std::bernoulli_distribution present(density);
    Indices ir;
    // jc starts at 0 and gains the running entry count after each column, which gives n + 1
    // entries. Columns holding 2, 0 and 1 rows give jc = 0 2 2 3.
    Indices jc{0};
    for (std::uint64_t j = 0; j < n; ++j) {
        // Rows are visited in ascending order, so each column comes out strictly increasing, as
        // the SparsityPattern constructor demands.
        for (std::uint64_t i = 0; i < m; ++i) {
            if (present(rng)) ir.push_back(static_cast<std::int64_t>(i));
        }
        jc.push_back(static_cast<std::int64_t>(ir.size()));
    }
    // The subtraction cannot wrap: the loops above add at most one entry per position, so ir holds
    // m * n entries at most.
    const std::uint64_t room = m * n - ir.size();  // nzmax may not exceed m * n
    // A pattern with every position present has room 0 and gets no spare entry. A 2-by-2 pattern
    // with three entries has room 1, so it gets none or one.
    std::uniform_int_distribution<std::uint64_t> spareCount(0, std::min<std::uint64_t>(3, room));
    // The range reaches outside 0 .. m - 1 on purpose. The constructor does not examine spare
    // entries, so it accepts such values, and a union that read past jc[n] would be likely to
    // differ from the model.
    std::uniform_int_distribution<std::int64_t> anyRow(-3, static_cast<std::int64_t>(m) + 3);
    // The spare entries go in after the last push to jc, so jc[n] does not count them: nzmax grows
    // and nnz stays.
    for (std::uint64_t s = spareCount(rng); s > 0; --s) ir.push_back(anyRow(rng));
    return makePattern(m, n, ir, jc);
}

// Mostly 0 .. 6, so that empty, single and full rows and columns are
// frequent; sometimes up to 40, so that columns hold long merges.
std::uint64_t randomExtent(std::mt19937_64& rng) {
    std::uniform_int_distribution<int> large(0, 9);
    std::uniform_int_distribution<std::uint64_t> small(0, 6);
    std::uniform_int_distribution<std::uint64_t> wide(7, 40);
    // One draw in ten, on average, takes the wide range 7 .. 40; the others take 0 .. 6.
    return large(rng) == 0 ? wide(rng) : small(rng);
}

double randomDensity(std::mt19937_64& rng) {
    // 0 and 1 are drawn often: empty and full operands take other paths.
    std::uniform_int_distribution<int> kind(0, 5);
    // Two of the six kinds are the fixed densities 0 and 1; the other four draw from [0, 1).
    // Density 1 gives a full pattern only when neither dimension is 0.
    std::uniform_real_distribution<double> any(0.0, 1.0);
    switch (kind(rng)) {
        case 0:
            return 0.0;
        case 1:
            return 1.0;
        default:
            return any(rng);
    }
}

// --- fixed cases -----------------------------------------------------------

TEST(PatternBuilders, BuildEmptyFullAndIdentityPatterns) {
    // The expected arrays are written out as numbers, so a builder is compared with literals and
    // not with another builder. For full 2x3 each of the three columns holds rows 0 and 1, so jc
    // climbs in steps of 2: 0 2 4 6.
    struct Case {
        const char* name;
        SparsityPattern result;
        std::uint64_t m, n;
        Indices ir, jc;
        bool full;
    };
    const Case cases[] = {
        {"zero 3x4", zero_pattern(3, 4), 3, 4, {}, {0, 0, 0, 0, 0}, false},
        {"zero 0x0", zero_pattern(0, 0), 0, 0, {}, {0}, false},
        {"zero 5x0", zero_pattern(5, 0), 5, 0, {}, {0}, false},
        {"zero 1x1", zero_pattern(1, 1), 1, 1, {}, {0, 0}, false},
        {"full 2x3", full_pattern(2, 3), 2, 3, {0, 1, 0, 1, 0, 1}, {0, 2, 4, 6}, true},
        {"full 3x1", full_pattern(3, 1), 3, 1, {0, 1, 2}, {0, 3}, true},
        {"full 1x1", full_pattern(1, 1), 1, 1, {0}, {0, 1}, true},
        {"full 0x3 has no entries", full_pattern(0, 3), 0, 3, {}, {0, 0, 0, 0}, false},
        {"full 3x0 has no entries", full_pattern(3, 0), 3, 0, {}, {0}, false},
        {"eye 3", eye_pattern(3), 3, 3, {0, 1, 2}, {0, 1, 2, 3}, false},
        {"eye 1 is full", eye_pattern(1), 1, 1, {0}, {0, 1}, true},
        {"eye 0", eye_pattern(0), 0, 0, {}, {0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.m(), c.m);
        EXPECT_EQ(c.result.n(), c.n);
        EXPECT_EQ(contents(c.result.ir()), c.ir);
        EXPECT_EQ(contents(c.result.jc()), c.jc);
        // nzmax and nnz are both compared with the same count, so a builder that left spare
        // entries would fail here.
        EXPECT_EQ(c.result.nzmax(), c.ir.size());
        EXPECT_EQ(c.result.nnz(), c.ir.size());
        // A pattern with no rows or no columns is not full, although its 0 entries equal m * n =
        // 0. The 0x3 and 3x0 cases hold that rule, and the equalities below rest on it.
        EXPECT_EQ(c.result.isFull(), c.full);
    }
    EXPECT_EQ(full_pattern(0, 3), zero_pattern(0, 3));
    EXPECT_EQ(full_pattern(3, 0), zero_pattern(3, 0));
    EXPECT_EQ(eye_pattern(0), zero_pattern(0, 0));
    EXPECT_EQ(eye_pattern(1), full_pattern(1, 1));
}

TEST(PatternUnion, FixedCases) {
    // In column 0, a has rows 0 and 2 and b has rows 1 and 2, so the union is 0 1 2 with the
    // shared row 2 listed once. Column 1 has row 1 from a alone. That gives jc = 0 3 4.
    const SparsityPattern a = makePattern(3, 2, {0, 2, 1}, {0, 2, 3});
    const SparsityPattern b = makePattern(3, 2, {1, 2}, {0, 2, 2});
    const SparsityPattern spare = makePattern(2, 2, {0, 1}, {0, 1, 1});  // nzmax 2, nnz 1
    // Column 0 holds row 2, column 1 nothing and column 2 row 0. Adding the diagonal gives 0 2,
    // then 1, then 0 2, hence jc = 0 2 3 5.
    const SparsityPattern diagonalFree = makePattern(3, 3, {2, 0}, {0, 1, 1, 2});
    struct Case {
        const char* name;
        SparsityPattern result;
        SparsityPattern expected;
    };
    // A result takes the shape of the first operand, so extra columns of the second are ignored.
    // The same rule serves the tall 3x2 case: the identity of order 3 has a third column, and only
    // its first two count.
    const Case cases[] = {
        {"rows merged per column", combine_patterns(a, b),
         makePattern(3, 2, {0, 1, 2, 1}, {0, 3, 4})},
        {"operands swapped", combine_patterns(b, a), makePattern(3, 2, {0, 1, 2, 1}, {0, 3, 4})},
        {"together they cover everything",
         combine_patterns(makePattern(2, 2, {0, 1}, {0, 1, 2}),
                          makePattern(2, 2, {1, 0}, {0, 1, 2})),
         full_pattern(2, 2)},
        {"empty with full", combine_patterns(zero_pattern(2, 3), full_pattern(2, 3)),
         full_pattern(2, 3)},
        {"full with empty", combine_patterns(full_pattern(2, 3), zero_pattern(2, 3)),
         full_pattern(2, 3)},
        {"spare entries are dropped", combine_patterns(spare, zero_pattern(2, 2)),
         makePattern(2, 2, {0}, {0, 1, 1})},
        {"no columns", combine_patterns(zero_pattern(4, 0), zero_pattern(4, 0)),
         zero_pattern(4, 0)},
        {"no rows", combine_patterns(zero_pattern(0, 3), zero_pattern(0, 3)), zero_pattern(0, 3)},
        {"columns of b beyond a take no part",
         combine_patterns(makePattern(3, 1, {0}, {0, 1}), makePattern(3, 2, {2, 1}, {0, 1, 2})),
         makePattern(3, 1, {0, 2}, {0, 2})},
        {"full b wider than a",
         combine_patterns(makePattern(2, 1, {1}, {0, 1}), full_pattern(2, 3)), full_pattern(2, 1)},
        {"eye adds the missing diagonal", combine_pattern_eye(diagonalFree),
         makePattern(3, 3, {0, 2, 1, 0, 2}, {0, 2, 3, 5})},
        {"eye of a tall empty pattern", combine_pattern_eye(zero_pattern(3, 2)),
         makePattern(3, 2, {0, 1}, {0, 1, 2})},
        {"eye of full", combine_pattern_eye(full_pattern(2, 3)), full_pattern(2, 3)},
        {"eye of full, one row", combine_pattern_eye(full_pattern(1, 4)), full_pattern(1, 4)},
        {"eye of 1x0", combine_pattern_eye(zero_pattern(1, 0)), zero_pattern(1, 0)},
        {"eye of 1x1 empty is full", combine_pattern_eye(zero_pattern(1, 1)), full_pattern(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
        // A union holds exactly its entries, even when an operand brought spare ones.
        EXPECT_EQ(c.result.nzmax(), c.result.nnz());
    }
    // Both patterns hold the single position (0, 0), but the spare operand still carries a second
    // value in ir, and equality compares that too.
    EXPECT_NE(combine_patterns(spare, zero_pattern(2, 2)), spare);
    // The identity added to nothing, or to itself, must give the identity. Order 0 has no entries,
    // and order 1 is already full.
    for (const std::uint64_t n : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        EXPECT_EQ(combine_pattern_eye(zero_pattern(n, n)), eye_pattern(n));
        EXPECT_EQ(combine_pattern_eye(eye_pattern(n)), eye_pattern(n));
    }
}

// --- random patterns against the model ------------------------------------

TEST(PatternUnion, AgreesWithTheModelOnRandomPatterns) {
    // The seed is fixed, so with the same standard library a failing trial number comes up again
    // with the same operands.
    std::mt19937_64 rng(20240611);
    std::uniform_int_distribution<std::uint64_t> extraColumns(0, 2);
    std::bernoulli_distribution widen(0.25);
    for (int trial = 0; trial < 5000; ++trial) {
        const std::uint64_t m = randomExtent(rng);
        const std::uint64_t n = randomExtent(rng);
        // Widening can add 0 columns, so b is really wider than a in about one trial in six: 1/4
        // times 2/3.
        const std::uint64_t bn = widen(rng) ? n + extraColumns(rng) : n;
        const SparsityPattern a = randomPattern(rng, m, n, randomDensity(rng));
        const SparsityPattern b = randomPattern(rng, m, bn, randomDensity(rng));
        SCOPED_TRACE("trial " + std::to_string(trial) + ": " + ::testing::PrintToString(a) +
                     " with " + ::testing::PrintToString(b));
        const SparsityPattern expected =
            patternOf(model::combine(anyStorage, modelOf(a), modelOf(b)));
        EXPECT_EQ(combine_patterns(a, b), expected);
        // With equal widths the union does not depend on the order of its operands. With b wider,
        // the swapped call has a second operand with too few columns and must be refused.
        if (bn == n) {
            EXPECT_EQ(combine_patterns(b, a), expected);
        } else {
            EXPECT_THROWS_MESSAGE(combine_patterns(b, a),
                                  id::kSparsityPatternInconsistentDimensions);
        }
        // Stopping at the first failing trial keeps the log to one pair of operands. A failure
        // noted inside patternOf stops the loop too.
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(PatternUnion, EyeAgreesWithTheModelOnRandomPatterns) {
    std::mt19937_64 rng(77);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::uint64_t m = randomExtent(rng);
        // The identity has order m, so a pattern with more columns than rows would be refused
        // unless it is full. The range depends on m, so the distribution is built anew in each
        // trial.
        std::uniform_int_distribution<std::uint64_t> columns(0, m);  // n <= m
        const SparsityPattern a = randomPattern(rng, m, columns(rng), randomDensity(rng));
        SCOPED_TRACE("trial " + std::to_string(trial) + ": " + ::testing::PrintToString(a));
        EXPECT_EQ(combine_pattern_eye(a), patternOf(model::combineEye(anyStorage, modelOf(a))));
        if (::testing::Test::HasFailure()) return;
    }
}

// --- rejections ------------------------------------------------------------

TEST(PatternUnion, OperandsOfInconsistentDimensionsAreRejectedBeforeAnyHeapRequest) {
    struct Case {
        const char* name;
        SparsityPattern a, b;
    };
    // The full operands show that the dimensions are tested before a full
    // operand could answer with a pattern of a's shape.
    const Case cases[] = {
        {"b has more rows", zero_pattern(2, 2), zero_pattern(3, 2)},
        {"b has fewer rows", makePattern(3, 2, {0}, {0, 1, 1}), zero_pattern(2, 2)},
        {"b has fewer columns", zero_pattern(2, 3), makePattern(2, 2, {1}, {0, 1, 1})},
        {"full b with more rows", zero_pattern(2, 3), full_pattern(3, 3)},
        {"full a, b too narrow", full_pattern(2, 3), zero_pattern(2, 2)},
        {"both full, rows differ", full_pattern(2, 2), full_pattern(3, 2)},
        {"no rows against one row", zero_pattern(0, 1), zero_pattern(1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operands were built with the table, before this heap began to record, so what it
        // sees comes from the call under test alone.
        TestHeap heap;
        EXPECT_THROWS_MESSAGE(combine_patterns(c.a, c.b),
                              id::kSparsityPatternInconsistentDimensions);
        // No events at all is stricter than everything released: a request made and given back
        // before the throw would fail here.
        EXPECT_TRUE(heap.events().empty());
    }
}

// The identity of order m is built before the dimensions are compared, so this refusal does cause
// heap traffic. The test therefore asks that all of it be released, not that there be none. For
// 0x1 the identity has order 0 and no column to match the one of a.
TEST(PatternUnion, EyeOfAWidePatternIsRejectedAndReleasesTheIdentity) {
    // 1x2: the identity of order 1 is full, and would otherwise answer with
    // a full 1x2 pattern, which holds entry (0, 1) that neither has.
    const SparsityPattern cases[] = {zero_pattern(1, 2), zero_pattern(2, 3),
                                     makePattern(3, 5, {1, 0, 2}, {0, 1, 1, 2, 2, 3}),
                                     zero_pattern(0, 1)};
    for (const SparsityPattern& a : cases) {
        SCOPED_TRACE(::testing::PrintToString(a));
        TestHeap heap;
        EXPECT_THROWS_MESSAGE(combine_pattern_eye(a), id::kSparsityPatternInconsistentDimensions);
        EXPECT_TRUE(allReleased(heap));
    }
}

// The refusal has to come before the request because a wrapped length looks small. 2^32 times 2^32
// wraps to 0, and storage of that size would be granted and then overrun.
TEST(PatternBuilders, CountsBeyondTheLongestVectorAreLengthErrorsBeforeAnyHeapRequest) {
    // n + 1 and m * n that wrap in 64 bits, and counts that fit but exceed
    // the longest vector: int64 entries (2^61 - 1), int16 marker entries
    // (2^63 - 1).
    const SparsityPattern tall = zero_pattern(std::uint64_t{1} << 63, 1);
    // Each call sits in a std::function so that it runs inside the check below; called while the
    // table is being built, it would throw outside it.
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    // With m = 0 the product m * n is 0, so there only the length of jc can cause the refusal.
    // With n = 2^64 - 2, n + 1 does not wrap but is still far too long. A 1-by-2^61 full pattern
    // is one entry over the limit for int64.
    const Case cases[] = {
        {"zero, n + 1 wraps", [] { zero_pattern(0, kU64Max); }},
        {"zero, n + 1 wraps, m > 0", [] { zero_pattern(5, kU64Max); }},
        {"zero, n + 1 too long", [] { zero_pattern(0, kU64Max - 1); }},
        {"full, n + 1 wraps, m = 0", [] { full_pattern(0, kU64Max); }},
        {"full, m * n = 2^64",
         [] { full_pattern(std::uint64_t{1} << 32, std::uint64_t{1} << 32); }},
        {"full, m * n above 2^64", [] { full_pattern(kU64Max, 3); }},
        {"full, m * n too long", [] { full_pattern(1, std::uint64_t{1} << 61); }},
        {"eye, n too long", [] { eye_pattern(kU64Max); }},
        {"union, marker too long", [&] { combine_patterns(tall, tall); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHeap heap;
        EXPECT_TRUE(simulation_base::testing::throwsLengthError(c.build));
        EXPECT_TRUE(heap.events().empty());
    }
}

// Dimensions given as ints: a negative one is refused before any heap
// request (converted, -1 would be 2^64 - 1), and others give what the
// unsigned call gives. The table mixes signed and unsigned arguments.
TEST(PatternBuilders, NegativeDimensionsAreRefusedBeforeAnyHeapRequest) {
    // Values the compiler cannot see: Clang refuses a negative constant at
    // compile time (the refusals test), so these arrive at run time.
    volatile int minusOne = -1;
    volatile long minusThree = -3;
    // Reading a volatile is not a constant expression, so the plain copies used below stay unknown
    // at compile time as well.
    const int m1 = minusOne;
    const long m3 = minusThree;
    // jc has the right length for n = 2 and ir is empty, so in the constructor case with m = -1
    // the negative dimension is the only fault. The last check of this test accepts the same two
    // vectors with m = 0.
    const FixedVector<std::int64_t> none(0, 0);
    const FixedVector<std::int64_t> jc = indices({0, 0, 0});
    struct Case {
        const char* name;
        std::function<void()> build;
    };
    // The full case with m = -1 and n = 0 would have no entries whatever m is; the sign alone has
    // to be enough for a refusal.
    const Case cases[] = {
        {"zero, m = -1", [&] { zero_pattern(m1, 2); }},
        {"zero, n = -1", [&] { zero_pattern(std::uint64_t{2}, m1); }},
        {"full, m = -1, n = 0", [&] { full_pattern(m1, 0); }},
        {"full, n = -3", [&] { full_pattern(2u, m3); }},
        {"eye, n = -1", [&] { eye_pattern(m1); }},
        {"coordinates, m = -1", [&] { pattern_from_coordinates(m1, 3, none, none); }},
        {"constructor, m = -1", [&] { SparsityPattern(m1, 2, none, jc); }},
        {"constructor, n = INT64_MIN",
         [&] { SparsityPattern(1u, std::numeric_limits<std::int64_t>::min(), none, jc); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHeap heap;
        // The message is compared, not just the type, because counts that are too long throw
        // std::length_error as well. A converted -1 caught later as an excessive length would pass
        // a test of the type alone.
        try {
            c.build();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "simulation_base: negative dimension");
        }
        EXPECT_TRUE(heap.events().empty());
    }
    EXPECT_EQ(zero_pattern(3, 4), zero_pattern(3u, 4u));
    EXPECT_EQ(full_pattern(2, 3L), full_pattern(2u, 3u));
    EXPECT_EQ(eye_pattern(static_cast<short>(3)), eye_pattern(3u));
    // The pairs are (2, 1) and (0, 0), given with the later column first. Both calls get the same
    // pairs, so only the type of m differs.
    EXPECT_EQ(pattern_from_coordinates(3, 2u, indices({2, 0}), indices({1, 0})),
              pattern_from_coordinates(3u, 2u, indices({2, 0}), indices({1, 0})));
    EXPECT_EQ(SparsityPattern(0, 2, none, jc), zero_pattern(0u, 2u));
}

// --- heap traffic ----------------------------------------------------------

TEST(PatternUnion, HeapRequestsComeInTheDocumentedOrderAndSizes) {
    const SparsityPattern a = makePattern(3, 2, {0, 2, 1}, {0, 2, 3});
    const SparsityPattern b = makePattern(3, 2, {1, 2}, {0, 2, 2});
    const SparsityPattern empty = zero_pattern(3, 2);
    const SparsityPattern noRows = zero_pattern(0, 3);
    const SparsityPattern full = full_pattern(3, 2);
    // The eye row traced, for an empty 3x2 pattern: the identity of order 3 takes 24 bytes for ir
    // and 32 for jc, then the same again for the copies. The union then takes a marker of 6, jc of
    // 24 and ir of 16 for two entries, and copies of 16 and 24.
    struct Case {
        const char* name;
        std::function<SparsityPattern()> build;
        Sizes requests;
    };
    // Union: marker (2 bytes per row), jc, ir of exactly the union's entries,
    // then the constructor's copies of ir and jc. Empty vectors request
    // nothing; the marker is built even when no column has an entry.
    const Case cases[] = {
        {"union", [&] { return combine_patterns(a, b); }, {6, 24, 32, 32, 24}},
        {"union without entries", [&] { return combine_patterns(empty, empty); }, {6, 24, 24}},
        {"union without rows", [&] { return combine_patterns(noRows, noRows); }, {32, 32}},
        {"full operand: full_pattern alone",
         [&] { return combine_patterns(a, full); },
         {48, 24, 48, 24}},
        {"eye: identity of order m, then the union",
         [&] { return combine_pattern_eye(empty); },
         {24, 32, 24, 32, 6, 24, 16, 16, 24}},
        {"eye of full", [&] { return combine_pattern_eye(full); }, {48, 24, 48, 24}},
        {"zero", [] { return zero_pattern(4, 2); }, {24, 24}},
        {"full", [] { return full_pattern(2, 3); }, {48, 32, 48, 32}},
        {"eye", [] { return eye_pattern(2); }, {16, 24, 16, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestHeap heap;
        // The result has to stay alive through the checks, since its own blocks are the ones
        // counted as outstanding. Handing it out through the lambda and std::function may add no
        // copy, or the list of requests would be longer.
        const SparsityPattern result = c.build();
        EXPECT_EQ(heap.requestSizes(), c.requests);
        // Only the result's ir (when not empty) and jc remain.
        EXPECT_EQ(heap.outstanding(), (result.nzmax() > 0 ? 2u : 1u));
        EXPECT_EQ(heap.badReleases(), 0u);
    }
}

}  // namespace
