// SPDX-License-Identifier: Apache-2.0
// Fault injection: every public operation that obtains storage, run with its
// k-th heap request refused for k = 1, 2, ... until it completes
// (sweepHeapFailures). Each refusal must come out as the out-of-memory
// exception with every block obtained meanwhile released, and must leave
// every operand, and the target of an assignment, exactly as it was: the same
// fields, the same bits, the same blocks (these types give the strong
// guarantee). The run that completes must make exactly the heap requests the
// operation is documented to make, and give the right result.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace {

using Words = std::vector<std::uint64_t>;

Words wordsOf(const FixedVector<double>& v) {
    Words w;
    for (double x : v) w.push_back(bits(x));
    return w;
}

Words wordsOf(const FixedVector<std::int64_t>& v) {
    Words w;
    for (std::int64_t x : v) w.push_back(static_cast<std::uint64_t>(x));
    return w;
}

Words wordsOf(const SparsityPattern& p) {
    Words w = {p.m(), p.n(), p.nzmax(), p.nnz(), p.isFull() ? 1u : 0u};
    for (const Words& part : {wordsOf(p.ir()), wordsOf(p.jc())}) {
        w.insert(w.end(), part.begin(), part.end());
    }
    return w;
}

Words wordsOf(const Tspan& span) { return wordsOf(static_cast<const FixedVector<double>&>(span)); }

// The operands and assignment targets of every row, built before the test
// heap is installed.
struct Operands {
    FixedVector<double> values = doubles({1.5, -2.0, 3.25, -0.0, 8.0});
    FixedVector<double> vectorTarget = doubles({9.0, 10.0});
    // 3-by-2, column 0 rows 0 and 2, column 1 row 1, and a spare entry 9.
    FixedVector<std::int64_t> ir = indices({0, 2, 1, 9});
    FixedVector<std::int64_t> jc = indices({0, 2, 3});
    SparsityPattern pattern{3, 2, ir, jc};
    SparsityPattern patternTarget{2, 2, indices({0, 1, 0, 1}), indices({0, 2, 4})};
    // Union operands, 3-by-2 like `pattern`: column 0 rows 1 and 2, column 1
    // empty, a spare entry -1; and the full 3-by-2 pattern.
    SparsityPattern unionOperand{3, 2, indices({1, 2, -1}), indices({0, 2, 2})};
    SparsityPattern fullOperand{3, 2, indices({0, 1, 2, 0, 1, 2}), indices({0, 3, 6})};
    // 3-by-3: row 2 in column 0, column 1 empty, row 0 in column 2.
    SparsityPattern square{3, 3, indices({2, 0}), indices({0, 1, 1, 2})};
    // No rows: a union whose marker array and row indices need no block.
    SparsityPattern noRows{0, 3, indices({}), indices({0, 0, 0, 0})};
    FixedVector<double> timePoints = doubles({3.0, 2.0, 1.0});
    Tspan span{timePoints};
    Tspan spanTarget{0.0, 10.0};

    // Every object's fields and the block each one owns. A refused request
    // must change neither.
    struct State {
        std::vector<Words> fields;
        std::vector<const void*> blocks;
    };
    State state() const {
        return {
            {wordsOf(values), wordsOf(vectorTarget), wordsOf(ir), wordsOf(jc), wordsOf(pattern),
             wordsOf(patternTarget), wordsOf(timePoints), wordsOf(span), wordsOf(spanTarget)},
            {values.data(), vectorTarget.data(), ir.data(), jc.data(), pattern.ir().data(),
             pattern.jc().data(), patternTarget.ir().data(), patternTarget.jc().data(),
             unionOperand.ir().data(), unionOperand.jc().data(), fullOperand.ir().data(),
             fullOperand.jc().data(), square.ir().data(), square.jc().data(), noRows.jc().data(),
             timePoints.data(), static_cast<const FixedVector<double>&>(span).data(),
             static_cast<const FixedVector<double>&>(spanTarget).data()}};
    }
};

struct Operation {
    const char* name;
    // Heap requests of the run that completes.
    std::size_t requests;
    // The operation; when it completes it checks its result.
    std::function<void(Operands&)> run;
};

const Operation kOperations[] = {
    // FixedVector
    {"FixedVector(count, value)", 1,
     [](Operands&) {
         const FixedVector<double> v(6, -0.5);
         EXPECT_EQ(wordsOf(v), Words(6, bits(-0.5)));
     }},
    {"FixedVector copy", 1,
     [](Operands& o) {
         const FixedVector<double> copy(o.values);
         EXPECT_EQ(wordsOf(copy), wordsOf(o.values));
     }},
    {"FixedVector assignment", 1,
     [](Operands& o) {
         o.vectorTarget = o.values;
         EXPECT_EQ(wordsOf(o.vectorTarget), wordsOf(o.values));
     }},

    // SparsityPattern: both vectors are copied, ir first.
    {"SparsityPattern(m, n, ir, jc)", 2,
     [](Operands& o) {
         const SparsityPattern p(3, 2, o.ir, o.jc);
         EXPECT_EQ(wordsOf(p), (Words{3, 2, 4, 3, 0, 0, 2, 1, 9, 0, 2, 3}));
     }},
    {"SparsityPattern copy", 2,
     [](Operands& o) {
         const SparsityPattern copy(o.pattern);
         EXPECT_EQ(wordsOf(copy), wordsOf(o.pattern));
     }},
    {"SparsityPattern assignment", 2,
     [](Operands& o) {
         o.patternTarget = o.pattern;
         EXPECT_EQ(wordsOf(o.patternTarget), wordsOf(o.pattern));
     }},

    // Builders: their temporaries in order, then the validating constructor's
    // two copies; a vector of no entries takes no block.
    {"zero_pattern", 2,  // jc; copy of jc
     [](Operands&) {
         EXPECT_EQ(wordsOf(simulation_base::zero_pattern(3, 4)),
                   (Words{3, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
     }},
    {"full_pattern", 4,  // ir, jc; copies
     [](Operands&) {
         EXPECT_EQ(wordsOf(simulation_base::full_pattern(2, 3)),
                   (Words{2, 3, 6, 6, 1, 0, 1, 0, 1, 0, 1, 0, 2, 4, 6}));
     }},
    {"eye_pattern", 4,  // ir, jc; copies
     [](Operands&) {
         EXPECT_EQ(wordsOf(simulation_base::eye_pattern(3)),
                   (Words{3, 3, 3, 3, 0, 0, 1, 2, 0, 1, 2, 3}));
     }},
    {"combine_patterns", 5,  // markers, jc, ir; copies
     [](Operands& o) {
         EXPECT_EQ(wordsOf(combine_patterns(o.pattern, o.unionOperand)),
                   (Words{3, 2, 4, 4, 0, 0, 1, 2, 1, 0, 3, 4}));
     }},
    {"combine_patterns, operands swapped", 5,
     [](Operands& o) {
         EXPECT_EQ(wordsOf(combine_patterns(o.unionOperand, o.pattern)),
                   (Words{3, 2, 4, 4, 0, 0, 1, 2, 1, 0, 3, 4}));
     }},
    {"combine_patterns with a full operand", 4,  // those of full_pattern(3, 2)
     [](Operands& o) {
         EXPECT_EQ(wordsOf(combine_patterns(o.unionOperand, o.fullOperand)),
                   wordsOf(o.fullOperand));
     }},
    {"combine_patterns without rows", 2,  // jc; copy of jc
     [](Operands& o) {
         EXPECT_EQ(wordsOf(combine_patterns(o.noRows, o.noRows)), wordsOf(o.noRows));
     }},
    {"combine_pattern_eye", 9,  // eye_pattern(3)'s four, then the union's five
     [](Operands& o) {
         EXPECT_EQ(wordsOf(combine_pattern_eye(o.square)),
                   (Words{3, 3, 5, 5, 0, 0, 2, 1, 0, 2, 0, 2, 3, 5}));
     }},
    {"combine_pattern_eye of a full pattern", 4,  // those of full_pattern(3, 2)
     [](Operands& o) {
         EXPECT_EQ(wordsOf(combine_pattern_eye(o.fullOperand)), wordsOf(o.fullOperand));
     }},

    // Tspan: one block, taken before any point is looked at.
    {"Tspan(points)", 1,
     [](Operands& o) {
         const Tspan span(o.timePoints);
         EXPECT_EQ(wordsOf(span), wordsOf(o.timePoints));
     }},
    {"Tspan(t0, tf)", 1,
     [](Operands&) {
         const Tspan span(-1.0, 4.0);
         EXPECT_EQ(wordsOf(span), (Words{bits(-1.0), bits(4.0)}));
     }},
    {"Tspan(tf)", 1,
     [](Operands&) {
         const Tspan span(-4.0);
         EXPECT_EQ(wordsOf(span), (Words{bits(0.0), bits(-4.0)}));
     }},
    {"Tspan copy", 1,
     [](Operands& o) {
         const Tspan copy(o.span);
         EXPECT_EQ(wordsOf(copy), wordsOf(o.span));
     }},
    {"Tspan assignment", 1,
     [](Operands& o) {
         o.spanTarget = o.span;
         EXPECT_EQ(wordsOf(o.spanTarget), wordsOf(o.span));
     }},
};

TEST(FaultInjection, EveryRefusedRequestLeavesNothingBehindAndEverythingUnchanged) {
    for (const Operation& operation : kOperations) {
        SCOPED_TRACE(operation.name);
        Operands operands;
        const Operands::State before = operands.state();
        TestHeap heap;
        const std::size_t requests = sweepHeapFailures(
            heap, [&] { operation.run(operands); },
            [&] {
                const Operands::State after = operands.state();
                EXPECT_EQ(after.fields, before.fields);
                EXPECT_EQ(after.blocks, before.blocks);
            });
        EXPECT_EQ(requests, operation.requests);
    }
}

}  // namespace
