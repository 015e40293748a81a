// SPDX-License-Identifier: Apache-2.0
// SparsityPattern: validation and its order of tests, copy, assignment,
// equality, heap traffic.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace {

// As n it makes n + 1 wrap to 0, so even an empty jc must not pass as the right length. As m it is
// beyond the range of int64 rows.
constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// The rows fix this order: length of jc, length of ir, jc[0], then column by column the end of the
// column and its rows. With m = 2, ir = 0 5 and jc = 0 2 1, row 5 of column 0 is reported before
// the drop from 2 to 1 is reached.
struct Rejection {
    const char* name;
    std::uint64_t m, n;
    Indices ir, jc;
    const char* identifier;
};

// Each row names the fault that must win; where several faults are present
// the row shows which test runs first.
// clang-format off
const Rejection kRejections[] = {
    {"jc too short", 2, 2, {}, {0, 0}, id::kSparsityPatternColumnIndexVectorInconsistentLength},
    {"jc too long", 2, 2, {}, {0, 0, 0, 0}, id::kSparsityPatternColumnIndexVectorInconsistentLength},
    {"jc length beats ir length", 2, 1, {0, 1, 0}, {0}, id::kSparsityPatternColumnIndexVectorInconsistentLength},
    {"n + 1 wraps: no jc matches", 1, kU64Max, {}, {}, id::kSparsityPatternColumnIndexVectorInconsistentLength},
    {"n = 0 with rows", 3, 0, {0}, {0}, id::kSparsityPatternRowIndexVectorTooLong},
    {"m = 0 with rows", 0, 2, {0}, {0, 0, 0}, id::kSparsityPatternRowIndexVectorTooLong},
    {"ir longer than m*n", 2, 1, {0, 1, 0}, {0, 2}, id::kSparsityPatternRowIndexVectorTooLong},
    {"ir length beats jc[0]", 2, 1, {0, 1, 0}, {5, 2}, id::kSparsityPatternRowIndexVectorTooLong},
    {"n = 0, jc = [5]", 2, 0, {}, {5}, id::kSparsityPatternColumnIndexNotStartingWithZero},
    {"jc[0] = 1", 2, 1, {}, {1, 1}, id::kSparsityPatternColumnIndexNotStartingWithZero},
    {"jc[0] negative", 2, 1, {}, {-1, 0}, id::kSparsityPatternColumnIndexNotStartingWithZero},
    {"decreasing at column 1", 2, 2, {0, 1}, {0, 2, 1}, id::kSparsityPatternColumnIndexDecreasingOrder},
    {"row fault of column 0 beats jc[2]", 2, 2, {0, 5}, {0, 2, 1}, id::kSparsityPatternRowIndexInvalid},
    {"jc beyond ir", 3, 1, {0}, {0, 2}, id::kSparsityPatternColumnIndexTooLarge},
    {"jc beyond ir at column 1", 3, 2, {0, 1}, {0, 1, 3}, id::kSparsityPatternColumnIndexTooLarge},
    {"too large in column 0 beats decreasing in column 1", 3, 2, {0}, {0, 5, 4}, id::kSparsityPatternColumnIndexTooLarge},
    {"decreasing before too large", 3, 2, {0, 1}, {0, 2, 1}, id::kSparsityPatternColumnIndexDecreasingOrder},
    {"row -1", 3, 1, {-1}, {0, 1}, id::kSparsityPatternRowIndexInvalid},
    {"row m", 3, 1, {3}, {0, 1}, id::kSparsityPatternRowIndexInvalid},
    {"m >= 2^63 refuses every row", std::uint64_t{1} << 63, 1, {0}, {0, 1}, id::kSparsityPatternRowIndexInvalid},
    {"m = 2^64 - 1 refuses every row", kU64Max, 1, {5}, {0, 1}, id::kSparsityPatternRowIndexInvalid},
    {"equal rows", 3, 1, {1, 1}, {0, 2}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    {"descending rows", 3, 1, {2, 1}, {0, 2}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    {"order fault at entry 1 beats range fault at entry 2", 3, 1, {1, 1, -1}, {0, 3}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    {"range test before order test", 3, 1, {2, -1}, {0, 2}, id::kSparsityPatternRowIndexInvalid},
    {"row fault of column 0 beats decreasing jc of column 1", 3, 2, {0, 0}, {0, 2, 1}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    // Valid input is checked in one flat pass that allows a descent only at
    // a column's first position; these place faults beside that rule.
    {"descent inside the column after an empty one", 4, 3, {0, 2, 1}, {0, 1, 1, 3}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    {"a start shared by empty columns excuses one descent only", 4, 3, {3, 1, 0}, {0, 1, 1, 3}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    {"descent late in a long column", 20, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 10, 11}, {0, 1, 12}, id::kSparsityPatternRowIndexNotIncreasingOrder},
    {"row m at the end of a long column", 20, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 20}, {0, 10}, id::kSparsityPatternRowIndexInvalid},
};
// clang-format on

TEST(SparsityPatternValidation, RejectsEachFaultWithItsIdentifierAndLeaksNothing) {
    // Within a column, entries are tested one at a time, range before order. Rows 2 -1 fail on
    // range though they also descend, while 1 1 -1 fails on order at entry 1, before the -1 is
    // looked at.
    for (const Rejection& row : kRejections) {
        SCOPED_TRACE(row.name);
        // Both vectors are made before the TestHeap, so their own storage does not appear in its
        // counts.
        const FixedVector<std::int64_t> ir = indices(row.ir);
        const FixedVector<std::int64_t> jc = indices(row.jc);
        TestHeap heap;
        EXPECT_EQ(SparsityPattern::diagnose(row.m, row.n, ir, jc).identifier, row.identifier);
        // This count has to be read before the constructor runs, because the constructor copies ir
        // and jc before it tests them.
        EXPECT_EQ(heap.requestCount(), 0u) << "diagnose() asked the heap";
        EXPECT_THROWS_MESSAGE(SparsityPattern(row.m, row.n, ir, jc), row.identifier);
        // The constructor throws while holding copies of both vectors, so each refusal has two
        // blocks to give back.
        EXPECT_TRUE(allReleased(heap));
        // The caller's vectors must come through both calls unchanged.
        EXPECT_EQ(contents(ir), row.ir);
        EXPECT_EQ(contents(jc), row.jc);
    }
}

// ir.size() is the expected nzmax, while nnz is the last entry of jc. With ir = 0 7 -1 and jc = 0
// 1 they are 3 and 1, and the values 7 and -1 pass although m is 3.
struct Acceptance {
    const char* name;
    std::uint64_t m, n;
    Indices ir, jc;
    std::uint64_t nnz;
    bool full;
};

// clang-format off
const Acceptance kAcceptances[] = {
    {"0-by-0", 0, 0, {}, {0}, 0, false},
    {"n = 0", 4, 0, {}, {0}, 0, false},
    {"m = 0", 0, 3, {}, {0, 0, 0, 0}, 0, false},
    {"no entries", 3, 2, {}, {0, 0, 0}, 0, false},
    {"every position", 2, 2, {0, 1, 0, 1}, {0, 2, 4}, 4, true},
    {"spare entries are never examined", 3, 1, {0, 7, -1}, {0, 1}, 1, false},
    {"columns are unrelated", 2, 2, {1, 0}, {0, 1, 2}, 2, false},
    {"row m - 1", 3, 1, {2}, {0, 1}, 1, false},
    {"empty columns", 3, 3, {0, 2}, {0, 0, 2, 2}, 2, false},
    {"1-by-1 full", 1, 1, {0}, {0, 1}, 1, true},
    {"descents only at column starts", 4, 4, {3, 1, 2, 0}, {0, 1, 1, 3, 4}, 4, false},
    {"long columns", 20, 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 19, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 12, 23}, 23, false},
    // m * n overflows 64 bits: the exact product bounds nothing here and the
    // pattern is not full.
    {"m * n above 2^64", std::uint64_t{1} << 62, 8, {0, 5}, {0, 1, 2, 2, 2, 2, 2, 2, 2}, 2, false},
    // m * n = 2^64 exactly wraps to 0 in 64 bits; the exact product does not.
    {"m * n = 2^64", std::uint64_t{1} << 62, 4, {3}, {0, 1, 1, 1, 1}, 1, false},
};
// clang-format on

TEST(SparsityPatternValidation, AcceptsValidPatternsAndKeepsEveryField) {
    for (const Acceptance& row : kAcceptances) {
        SCOPED_TRACE(row.name);
        // diagnose() and the constructor must agree on valid input too, so each row goes through
        // both.
        EXPECT_TRUE(
            SparsityPattern::diagnose(row.m, row.n, indices(row.ir), indices(row.jc)).valid());
        const SparsityPattern p = makePattern(row.m, row.n, row.ir, row.jc);
        EXPECT_EQ(p.m(), row.m);
        EXPECT_EQ(p.n(), row.n);
        EXPECT_EQ(p.nzmax(), row.ir.size());
        EXPECT_EQ(p.nnz(), row.nnz);
        // In the two rows with huge m the product wraps to 0 in 64 bits: 2^62 times 4 is 2^64, and
        // times 8 is 2^65. A wrapped product would make even one entry look like too many.
        EXPECT_EQ(p.isFull(), row.full);
        EXPECT_EQ(contents(p.ir()), row.ir);
        EXPECT_EQ(contents(p.jc()), row.jc);
    }
}

// jc has two entries where n = 2 needs three, so the constructor must throw. The two requests of
// 16 bytes show that both vectors had been copied by then.
TEST(SparsityPatternValidation, CopiesIrThenJcBeforeAnyTest) {
    const FixedVector<std::int64_t> ir = indices({0, 1});
    const FixedVector<std::int64_t> badJc = indices({0, 1});  // wrong length for n = 2
    TestHeap heap;
    EXPECT_THROWS_MESSAGE(SparsityPattern(2, 2, ir, badJc),
                          id::kSparsityPatternColumnIndexVectorInconsistentLength);
    const std::vector<HeapEvent> events = heap.events();
    // ASSERT, because the lines below index up to events[3]; with fewer events they would read
    // past the end.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{16, 16}));
    // released in reverse: the copy of jc, then that of ir
    EXPECT_EQ(events[2].block, events[1].block);
    EXPECT_EQ(events[3].block, events[0].block);

    // An input that cannot be copied yields the out-of-memory exception,
    // never a message identifier.
    heap.failAll(true);
    // jc still has the wrong length, but the copies come before the tests, so the failed request
    // is what gets reported.
    EXPECT_THROWS_OUT_OF_MEMORY(SparsityPattern(2, 2, ir, badJc));
    heap.failAll(false);
    EXPECT_EQ(heap.outstanding(), 0u);
}

TEST(SparsityPatternValidation, AccessorsReturnTheMembersNotCopies) {
    const SparsityPattern p = makePattern(3, 1, {0, 2}, {0, 2});
    TestHeap heap;
    const FixedVector<std::int64_t>& ir = p.ir();
    const FixedVector<std::int64_t>& jc = p.jc();
    // Two calls must give the same address. Together with the empty event list this shows that an
    // accessor hands out the member itself.
    EXPECT_EQ(&ir, &p.ir());
    EXPECT_EQ(&jc, &p.jc());
    EXPECT_TRUE(heap.events().empty());
}

// The column view reads ir between jc[j] and jc[j + 1], in the pattern's own
// storage, empty columns and spare entries included.
TEST(SparsityPatternAccess, RowsOfAColumnAreAViewIntoIr) {
    // Column 0 is ir[0] and ir[1], column 2 is ir[2] to ir[4], and columns 1 and 3 are empty since
    // jc repeats 2 and 5. The final 7 lies beyond jc[4] = 5, so it is a spare entry and must not
    // show up in a column.
    const SparsityPattern p = makePattern(5, 4, {1, 3, 0, 2, 4, 7}, {0, 2, 2, 5, 5});
    const std::vector<Indices> want = {{1, 3}, {}, {0, 2, 4}, {}};
    TestHeap heap;
    for (std::uint64_t j = 0; j < p.n(); ++j) {
        SCOPED_TRACE(j);
        const SparsityPattern::ColumnRows rows = p.rows(j);
        Indices got;
        for (std::int64_t r : rows) got.push_back(r);
        EXPECT_EQ(got, want[j]);
        EXPECT_EQ(rows.size(), want[j].size());
        EXPECT_EQ(rows.empty(), want[j].empty());
        // The address is checked for empty columns as well: column 1 starts at ir + 2 and column 3
        // at ir + 5.
        EXPECT_EQ(rows.begin(), p.ir().data() + p.jc()[j]);
        // For an empty column size() - 1 would wrap, and back() on an empty vector is undefined.
        if (!rows.empty()) {
            EXPECT_EQ(rows[rows.size() - 1], want[j].back());
        }
    }
    EXPECT_TRUE(heap.events().empty());
    // Here ir itself is empty, unlike the empty columns above, and the view must still have equal
    // ends.
    const SparsityPattern empty = simulation_base::zero_pattern(2, 1);
    EXPECT_TRUE(empty.rows(0).empty());
    EXPECT_EQ(empty.rows(0).begin(), empty.rows(0).end());
}

TEST(SparsityPatternEquality, ComparesEveryField) {
    const SparsityPattern base = makePattern(3, 2, {0, 2, 1}, {0, 2, 3});
    struct Case {
        const char* name;
        SparsityPattern other;
        bool equal;
    };
    const Case cases[] = {
        {"same fields", makePattern(3, 2, {0, 2, 1}, {0, 2, 3}), true},
        {"other m", makePattern(4, 2, {0, 2, 1}, {0, 2, 3}), false},
        {"other row", makePattern(3, 2, {0, 1, 1}, {0, 2, 3}), false},
        {"a spare entry", makePattern(3, 2, {0, 2, 1, 0}, {0, 2, 3}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both operators are tested, and == in both directions, so a comparison that reads just
        // one side's length would show.
        EXPECT_EQ(base == c.other, c.equal);
        EXPECT_EQ(base != c.other, !c.equal);
        EXPECT_EQ(c.other == base, c.equal);
    }
    // Same ir, other column split; same nzmax, other spare entry; no
    // entries, other m; other nnz over the same ir.
    EXPECT_NE(makePattern(3, 2, {0, 1, 2}, {0, 2, 3}), makePattern(3, 2, {0, 1, 2}, {0, 1, 3}));
    // Both patterns hold only position (0, 0); they differ in the entry after it. Equality is
    // about the stored fields, not the set of positions.
    EXPECT_NE(makePattern(3, 1, {0, 1}, {0, 1}), makePattern(3, 1, {0, 2}, {0, 1}));
    EXPECT_NE(makePattern(2, 1, {}, {0, 0}), makePattern(3, 1, {}, {0, 0}));
    EXPECT_NE(makePattern(1, 1, {0}, {0, 1}), makePattern(1, 1, {0}, {0, 0}));
}

TEST(SparsityPatternCopy, CopyAndAssignmentAreDeepAndEqual) {
    const SparsityPattern source = makePattern(3, 2, {0, 2, 1}, {0, 2, 3});
    const SparsityPattern copy(source);
    EXPECT_EQ(copy, source);
    // Equal contents at different addresses show that the copy has storage of its own.
    EXPECT_NE(copy.ir().data(), source.ir().data());
    // The target starts out full and with another shape, so an assignment that left its old m or
    // its fullness behind would fail the checks below.
    SparsityPattern target = makePattern(2, 2, {0, 1, 0, 1}, {0, 2, 4});
    target = source;
    EXPECT_EQ(target, source);
    EXPECT_FALSE(target.isFull());
    EXPECT_NE(target.jc().data(), source.jc().data());
}

TEST(SparsityPatternCopy, HeapTrafficOfCopyAssignmentAndDestruction) {
    const SparsityPattern source = makePattern(3, 2, {0, 2, 1}, {0, 2, 3});
    SparsityPattern target = makePattern(2, 1, {1}, {0, 1});
    // Source and target exist before the recording starts, so the first requests seen are those of
    // the copy: three rows and three jc entries, 24 bytes each.
    TestHeap heap;
    { const SparsityPattern copy(source); }
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24, 24}));
    EXPECT_EQ(heap.releaseCount(), 2u);

    // Dropping the copy's events lets the assignment below be read from index 0.
    heap.clearEvents();
    // The old addresses must be noted before the assignment, since afterwards target returns its
    // new blocks. They are only compared, never read through.
    const void* const oldIr = target.ir().data();
    const void* const oldJc = target.jc().data();
    target = source;
    const std::vector<HeapEvent> events = heap.events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24, 24}));
    // both new blocks before either old one is released
    EXPECT_EQ(events[2].kind, HeapEvent::Kind::release);
    // The old blocks go in reverse order, jc before ir. As both new blocks are already held by
    // then, a failed request cannot cost target its old contents.
    EXPECT_EQ(events[2].block, oldJc);
    EXPECT_EQ(events[3].block, oldIr);
    EXPECT_EQ(heap.outstanding(), 2u);
}

TEST(SparsityPatternCopy, SelfAssignmentAllocatesNothing) {
    SparsityPattern p = makePattern(3, 1, {0, 2}, {0, 2});
    // This copy is made before the heap starts recording, so its two requests do not count against
    // the assignment.
    const SparsityPattern before(p);
    const SparsityPattern& alias = p;
    TestHeap heap;
    // Assigning through a reference keeps Clang's self-assignment warning quiet. Nothing may be
    // requested or released, and the contents must still be whole afterwards.
    p = alias;
    EXPECT_TRUE(heap.events().empty());
    EXPECT_EQ(p, before);
}

}  // namespace
