// SPDX-License-Identifier: Apache-2.0
// Fuzz target: combine_patterns and combine_pattern_eye, and zero_pattern,
// full_pattern and eye_pattern, against the model in pattern_union_model.hpp:
// verdict and identifier, every field of the result, the operands unchanged,
// no heap request before a dimension rejection, nothing outstanding after.
//
// Two modes, chosen by the first byte.
//
// Shapes (first byte outside 0xC0 to 0xDF, which is also a's m): two valid
// patterns a and b. a.m is small or extreme, a.n is 0 to 6; b.m is mostly
// a.m and b.n mostly a.n to a.n + 2, now and then not (the rejected shapes).
// Each column is a byte of row flags over a few candidate rows (all rows when
// m <= 8; 0, 1, m / 2, m - 2, m - 1 for larger m below 2^63, where every row
// index is refused); up to three spare entries follow when nzmax stays within
// m * n. Then dimensions for the three builders.
//
// Long columns (first byte 0xC0 to 0xDF): a of 1 to 3000 rows and 1 to 6
// columns, b of the same rows and a.n to a.n + 2 columns, so every union is
// valid and its columns run to thousands of rows: the merge of two long
// columns, and the insert of one row into a long column (every column of the
// identity in combine_pattern_eye, a column of one row in combine_patterns).
// Each column is a kind (empty, one row, random rows of a given density, a
// run of rows, every k-th row, every row, the other operand's column, its
// complement) and a parameter byte; the rows themselves come from the stream
// seeded from the input, so a short input gives long columns. The three
// builders run on m and at most two columns. The largest block these need
// (ir of 8 columns of 3000 rows, 192 KiB) is within what FuzzHeap hands out.
//
// With SIMULATION_BASE_FUZZ_STATS set in the environment, each long-column
// input prints the longest columns its unions merged, one line to stderr.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "pattern_checks.hpp"
#include "pattern_union_model.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "sparsity_pattern_model.hpp"

SIMULATION_BASE_FUZZ_SETUP

namespace {

using simulation_base::SparsityPattern;
using namespace simulation_base::fuzz;
namespace model = simulation_base::model;

std::vector<std::int64_t> candidateRows(std::uint64_t m) {
    std::vector<std::int64_t> rows;
    if (m <= 8) {
        for (std::uint64_t r = 0; r < m; ++r) rows.push_back(static_cast<std::int64_t>(r));
    } else if (m < (std::uint64_t{1} << 63)) {
        for (std::uint64_t r : {std::uint64_t{0}, std::uint64_t{1}, m / 2, m - 2, m - 1}) {
            rows.push_back(static_cast<std::int64_t>(r));
        }
    }
    return rows;
}

model::Pattern decodePattern(ByteReader& in, std::uint64_t m, std::uint64_t n) {
    model::Pattern p;
    p.m = m;
    p.n = n;
    p.jc.push_back(0);
    const std::vector<std::int64_t> candidates = candidateRows(m);
    for (std::uint64_t j = 0; j < n; ++j) {
        const std::uint8_t flags = in.byte();
        for (std::size_t k = 0; k < candidates.size(); ++k) {
            if ((flags >> k) & 1u) p.ir.push_back(candidates[k]);
        }
        p.jc.push_back(static_cast<std::int64_t>(p.ir.size()));
    }
    const std::size_t spare = in.byte() % 4u;
    if (model::Wide{p.ir.size()} + spare <= model::Wide{m} * n) {
        for (std::size_t k = 0; k < spare; ++k) p.ir.push_back(decodeIndex(in));
    }
    return p;
}

// --- Long columns ---

constexpr std::uint64_t kLongRows = 3000;
constexpr std::uint64_t kLongColumns = 6;

// The rows of one column, increasing; `other` is the other operand's column
// at the same index, or null.
std::vector<std::int64_t> decodeLongColumn(SeededReader& in, std::uint64_t m,
                                           const std::vector<std::int64_t>* other) {
    const std::uint8_t kind = in.byte();
    const std::uint8_t parameter = in.byte();
    std::vector<std::int64_t> rows;
    const auto row = [](std::uint64_t r) { return static_cast<std::int64_t>(r); };
    switch (kind % 8u) {
        case 0:  // empty
            break;
        case 1:  // one row: the first, the last, or any
            rows.push_back(parameter < 0x40   ? 0
                           : parameter < 0x80 ? row(m - 1)
                                              : row(in.next() % m));
            break;
        case 2:  // each row with probability (parameter + 1) / 256
            for (std::uint64_t r = 0; r < m; ++r) {
                if ((in.next() >> 56) <= parameter) rows.push_back(row(r));
            }
            break;
        case 3: {  // a run of rows
            const std::uint64_t first = in.next() % m;
            const std::uint64_t length = 1 + in.next() % (m - first);
            for (std::uint64_t r = first; r < first + length; ++r) rows.push_back(row(r));
            break;
        }
        case 4: {  // every k-th row
            const std::uint64_t stride = 1 + parameter % 16u;
            for (std::uint64_t r = in.next() % stride; r < m; r += stride) rows.push_back(row(r));
            break;
        }
        case 5:  // every row
            for (std::uint64_t r = 0; r < m; ++r) rows.push_back(row(r));
            break;
        case 6:  // the other operand's column, or a sparse one
            if (other != nullptr) {
                rows = *other;
            } else {
                for (std::uint64_t r = in.next() % 7; r < m; r += 7) rows.push_back(row(r));
            }
            break;
        default: {  // the rows the other operand's column lacks
            std::vector<bool> taken(m, false);
            if (other != nullptr) {
                for (std::int64_t r : *other) taken[static_cast<std::size_t>(r)] = true;
            }
            for (std::uint64_t r = 0; r < m; ++r) {
                if (!taken[r]) rows.push_back(row(r));
            }
            break;
        }
    }
    return rows;
}

model::Pattern decodeLongPattern(SeededReader& in, std::uint64_t m, std::uint64_t n,
                                 const model::Pattern* other) {
    model::Pattern p;
    p.m = m;
    p.n = n;
    p.jc.push_back(0);
    for (std::uint64_t j = 0; j < n; ++j) {
        std::vector<std::int64_t> otherRows;
        if (other != nullptr && j < other->n) {
            otherRows.assign(other->ir.begin() + other->jc[j],
                             other->ir.begin() + other->jc[j + 1]);
        }
        const std::vector<std::int64_t> rows =
            decodeLongColumn(in, m, other != nullptr && j < other->n ? &otherRows : nullptr);
        p.ir.insert(p.ir.end(), rows.begin(), rows.end());
        p.jc.push_back(static_cast<std::int64_t>(p.ir.size()));
    }
    const std::size_t spare = in.byte() % 4u;
    if (model::Wide{p.ir.size()} + spare <= model::Wide{m} * n) {
        for (std::size_t k = 0; k < spare; ++k) p.ir.push_back(decodeIndex(in));
    }
    return p;
}

// The longest columns the unions put together: two lists of at least two
// rows merged (combine_patterns(a, b)), and one row inserted into a list (a
// column of one row in that union, the identity's row in
// combine_pattern_eye of a and of b). A full operand merges nothing: its
// union is the full pattern.
struct DepthStats {
    std::size_t mergedA = 0, mergedB = 0, merged = 0;  // the longest merge: both lists, result
    std::size_t insertedInto = 0;                      // the longest list a row went into
};

std::size_t columnLength(const model::Pattern& p, std::uint64_t j) {
    return static_cast<std::size_t>(p.jc[j + 1] - p.jc[j]);
}

DepthStats depthOf(const model::Pattern& a, const model::Pattern& b) {
    DepthStats stats;
    for (std::uint64_t j = 0; !a.full() && !b.full() && j < a.n; ++j) {
        const std::size_t la = columnLength(a, j);
        const std::size_t lb = columnLength(b, j);
        if (la >= 2 && lb >= 2 && la + lb > stats.mergedA + stats.mergedB) {
            stats.mergedA = la;
            stats.mergedB = lb;
            std::set<std::int64_t> rows = model::column(a, j);
            const std::set<std::int64_t> rowsOfB = model::column(b, j);
            rows.insert(rowsOfB.begin(), rowsOfB.end());
            stats.merged = rows.size();
        }
        if (lb == 1) stats.insertedInto = std::max(stats.insertedInto, la);
        if (la == 1) stats.insertedInto = std::max(stats.insertedInto, lb);
    }
    for (const model::Pattern* p : {&a, &b}) {
        for (std::uint64_t j = 0; !p->full() && j < p->n; ++j) {
            stats.insertedInto = std::max(stats.insertedInto, columnLength(*p, j));
        }
    }
    return stats;
}

void printDepth(const model::Pattern& a, const model::Pattern& b) {
    if (std::getenv("SIMULATION_BASE_FUZZ_STATS") == nullptr) return;
    const DepthStats s = depthOf(a, b);
    std::fprintf(stderr,
                 "long columns: m %llu, a.n %llu, b.n %llu; longest merge %zu + %zu rows -> %zu; "
                 "longest column a row was inserted into: %zu rows\n",
                 static_cast<unsigned long long>(a.m), static_cast<unsigned long long>(a.n),
                 static_cast<unsigned long long>(b.n), s.mergedA, s.mergedB, s.merged,
                 s.insertedInto);
}

// The library's pattern of a decoded model pattern; the decoder makes only
// valid ones, and both sides must agree on that.
void build(const model::Pattern& p, std::optional<SparsityPattern>& out) {
    const model::Validation v = model::validate(p.m, p.n, p.ir, p.jc);
    check(v.verdict == Verdict::accepted, "the decoder made a pattern the model rejects");
    out.emplace(p.m, p.n, fixedVector(p.ir), fixedVector(p.jc));
    expectFields(*out, p, "operand");
}

// Runs a builder and holds it to the model's verdict and result.
// combine_patterns tests dimensions before it allocates anything;
// combine_pattern_eye builds its identity pattern first.
enum class DimensionTest { first, afterIdentity };

template <class Builder>
void checkBuilder(const model::Built& want, Builder builder, const std::string& what,
                  DimensionTest dimensionTest = DimensionTest::first) {
    FuzzHeap& heap = FuzzHeap::instance();
    const std::size_t requestsBefore = heap.requests();
    const std::size_t outstandingBefore = heap.outstanding();
    const Outcome got = capture([&] {
        const SparsityPattern result = builder();
        if (want.verdict != Verdict::accepted) return;  // reported below
        expectFields(result, want.pattern, what);
        check(result.nzmax() == result.nnz(), what + ": a result with spare entries");
    });
    expectVerdict(got, want.verdict, want.identifier, what);
    if (got.verdict == Verdict::rejected && dimensionTest == DimensionTest::first) {
        check(heap.requests() == requestsBefore, what + ": allocated before rejecting dimensions");
    }
    if (got.verdict != Verdict::accepted) {
        check(heap.outstanding() == outstandingBefore, what + ": storage kept after a throw");
    }
}

// Both unions of a and b, both unions with the identity, and the three
// builders on the given dimensions, each against the model.
void checkUnions(const model::Pattern& a, const model::Pattern& b, std::uint64_t builderM,
                 std::uint64_t builderN) {
    const model::Storage storage = storageVerdict;
    std::optional<SparsityPattern> pa;
    std::optional<SparsityPattern> pb;
    build(a, pa);
    build(b, pb);
    checkBuilder(
        model::combine(storage, a, b), [&] { return combine_patterns(*pa, *pb); },
        "combine_patterns(a, b)");
    checkBuilder(
        model::combine(storage, b, a), [&] { return combine_patterns(*pb, *pa); },
        "combine_patterns(b, a)");
    checkBuilder(
        model::combineEye(storage, a), [&] { return combine_pattern_eye(*pa); },
        "combine_pattern_eye(a)", DimensionTest::afterIdentity);
    checkBuilder(
        model::combineEye(storage, b), [&] { return combine_pattern_eye(*pb); },
        "combine_pattern_eye(b)", DimensionTest::afterIdentity);
    expectFields(*pa, a, "operand a afterwards");
    expectFields(*pb, b, "operand b afterwards");

    checkBuilder(
        model::zero(storage, builderM, builderN),
        [&] { return simulation_base::zero_pattern(builderM, builderN); }, "zero_pattern");
    checkBuilder(
        model::full(storage, builderM, builderN),
        [&] { return simulation_base::full_pattern(builderM, builderN); }, "full_pattern");
    checkBuilder(
        model::eye(storage, builderN), [&] { return simulation_base::eye_pattern(builderN); },
        "eye_pattern");
}

void checkShapes(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const std::uint64_t m = decodeDimension(in);
    const std::uint64_t n = in.byte() % 7u;
    const std::uint8_t shape = in.byte();
    const std::uint64_t mOfB = (shape & 0x30) == 0x30 ? decodeDimension(in) : m;
    const std::uint64_t nOfB = (shape & 0xC0) == 0xC0 ? (n == 0 ? 0 : n - 1) : n + shape % 3u;
    const model::Pattern a = decodePattern(in, m, n);
    const model::Pattern b = decodePattern(in, mOfB, nOfB);
    const std::uint64_t builderM = decodeDimension(in);
    const std::uint64_t builderN = decodeDimension(in);
    checkUnions(a, b, builderM, builderN);
}

void checkLongColumns(const std::uint8_t* data, std::size_t size) {
    SeededReader in(data + 1, size - 1);
    const std::uint64_t high = in.byte();
    const std::uint64_t m = 1 + ((high << 8) | in.byte()) % kLongRows;
    const std::uint64_t n = 1 + in.byte() % kLongColumns;
    const std::uint64_t nOfB = n + in.byte() % 3u;
    const model::Pattern a = decodeLongPattern(in, m, n, nullptr);
    const model::Pattern b = decodeLongPattern(in, m, nOfB, &a);
    printDepth(a, b);
    checkUnions(a, b, m, std::min<std::uint64_t>(n, 2));  // a full pattern of m rows is costly
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && data[0] >= 0xC0 && data[0] < 0xE0) {
        checkLongColumns(data, size);
    } else {
        checkShapes(data, size);
    }
    check(FuzzHeap::instance().outstanding() == 0, "storage left outstanding after the input");
    return 0;
}
