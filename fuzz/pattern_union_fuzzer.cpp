// SPDX-License-Identifier: Apache-2.0
// Fuzz target: combine_patterns and combine_pattern_eye, and zero_pattern,
// full_pattern and eye_pattern, against the model in pattern_union_model.hpp:
// verdict and identifier, every field of the result, the operands unchanged,
// no heap request before a dimension rejection, nothing outstanding after.
//
// Input: two valid patterns a and b. a.m is small or extreme, a.n is 0 to 6;
// b.m is mostly a.m and b.n mostly a.n to a.n + 2, now and then not (the
// rejected shapes). Each column is a byte of row flags over a few candidate
// rows (all rows when m <= 8; 0, 1, m / 2, m - 2, m - 1 for larger m below
// 2^63, where every row index is refused); up to three spare entries follow
// when nzmax stays within m * n. Then dimensions for the three builders.
#include <cstddef>
#include <cstdint>
#include <optional>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const model::Storage storage = storageVerdict;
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
    {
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
    check(FuzzHeap::instance().outstanding() == 0, "storage left outstanding after the input");
    return 0;
}
