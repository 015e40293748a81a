// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the validating constructor of SparsityPattern, copy,
// assignment and equality, against the model in sparsity_pattern_model.hpp.
//
// Input: two patterns (m, n, ir, jc), the second either a copy of the first,
// the first with one entry changed, or decoded on its own. Lengths are capped
// at 32 row indices and 17 column starts, so no input asks for much storage.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "pattern_checks.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "sparsity_pattern_input.hpp"
#include "sparsity_pattern_model.hpp"

SIMULATION_BASE_FUZZ_SETUP

namespace {

using simulation_base::FixedVector;
using simulation_base::SparsityPattern;
using namespace simulation_base::fuzz;
namespace model = simulation_base::model;
using Indices = std::vector<std::int64_t>;

// Builds the pattern of `input` into `out` and holds the outcome and every
// field to the model. Both copies are made before any test, so the heap sees
// one request per non-empty vector whatever the verdict.
model::Validation construct(const Input& input, std::optional<SparsityPattern>& out) {
    const FixedVector<std::int64_t> ir = fixedVector(input.ir);
    const FixedVector<std::int64_t> jc = fixedVector(input.jc);
    const model::Validation want = model::validate(input.m, input.n, input.ir, input.jc);
    FuzzHeap& heap = FuzzHeap::instance();
    const std::size_t requestsBefore = heap.requests();
    const std::size_t outstandingBefore = heap.outstanding();
    const Outcome got = capture([&] { out.emplace(input.m, input.n, ir, jc); });
    expectVerdict(got, want.verdict, want.identifier, "SparsityPattern(m, n, ir, jc)");
    const SparsityPattern::Diagnosis diagnosis =
        SparsityPattern::diagnose(input.m, input.n, ir, jc);
    if (got.verdict == Verdict::rejected || got.verdict == Verdict::accepted) {
        check(diagnosis.identifier == got.identifier, "diagnose() differs from the constructor");
    }
    const std::size_t copies = (input.ir.empty() ? 0u : 1u) + (input.jc.empty() ? 0u : 1u);
    check(heap.requests() - requestsBefore == copies, "not one request per copied vector");
    if (got.verdict != Verdict::accepted) {
        check(heap.outstanding() == outstandingBefore, "a rejected construction kept storage");
    }
    check(holds(ir, input.ir) && holds(jc, input.jc), "the caller's vectors changed");
    if (out) expectFields(*out, want.pattern, "constructed");
    return want;
}

void checkCopies(const SparsityPattern& p, const model::Pattern& want,
                 const SparsityPattern& other) {
    const SparsityPattern copy(p);
    expectFields(copy, want, "copy");
    check(copy == p && !(copy != p), "a copy does not compare equal");
    check(p.ir().empty() || copy.ir().data() != p.ir().data(), "a copy shares ir");

    SparsityPattern target(other);
    target = p;
    expectFields(target, want, "assignment target");
    check(target == p, "an assignment target does not compare equal");
    const SparsityPattern& alias = target;
    const std::size_t requestsBefore = FuzzHeap::instance().requests();
    target = alias;
    check(FuzzHeap::instance().requests() == requestsBefore, "self-assignment allocated");
    expectFields(target, want, "self-assigned");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzHeap& heap = FuzzHeap::instance();
    ByteReader in(data, size);
    const Input first = decodeInput(in);
    Input second = first;
    switch (in.byte() % 3u) {
        case 0:
            break;
        case 1: {  // one entry changed
            Indices& v = (in.byte() & 1) == 0 || second.jc.empty() ? second.ir : second.jc;
            if (!v.empty()) v[in.byte() % v.size()] = decodeIndex(in);
            break;
        }
        default:
            second = decodeInput(in);
            break;
    }
    {
        std::optional<SparsityPattern> a;
        std::optional<SparsityPattern> b;
        const model::Validation wantA = construct(first, a);
        const model::Validation wantB = construct(second, b);
        if (a && b) {
            const bool equal = wantA.pattern == wantB.pattern;
            check((*a == *b) == equal && (*b == *a) == equal, "== differs from the model");
            check((*a != *b) == !equal, "!= is not the negation of ==");
            checkCopies(*a, wantA.pattern, *b);
        }
    }
    check(heap.outstanding() == 0, "storage left outstanding after the input");
    return 0;
}
