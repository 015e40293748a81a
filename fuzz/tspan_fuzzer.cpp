// SPDX-License-Identifier: Apache-2.0
// Fuzz target: Tspan's constructor from a vector of time points, and its
// two-point constructors on the first two points, against the model in
// tspan_model.hpp; on acceptance also the accessors, the conversion, copy
// and assignment, bit for bit.
//
// Input: a count (0 to 16) and that many points, each a special value (NaNs
// with either sign and a payload, infinities, extremes, subnormals, signed
// zeros), the point before it plus a small step, or raw 64 bits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "simulation_base/tspan.hpp"
#include "tspan_input.hpp"
#include "tspan_model.hpp"

namespace {

using simulation_base::FixedVector;
using simulation_base::Tspan;
using namespace simulation_base::fuzz;
namespace model = simulation_base::model;
using model::bitsOf;
using Points = std::vector<double>;

bool sameBits(const FixedVector<double>& v, const Points& points) {
    if (v.size() != points.size()) return false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (bitsOf(v[i]) != bitsOf(points[i])) return false;
    }
    return true;
}

void expectSpan(const Tspan& span, const Points& points, const std::string& what) {
    const FixedVector<double>& view = span;
    check(&view == &static_cast<const FixedVector<double>&>(span),
          what + ": the conversion does not return the span's own vector");
    check(sameBits(view, points), what + ": points differ in bits from the input");
    const double first = points.front();
    const double last = points.back();
    check(bitsOf(span.first()) == bitsOf(first), what + ": first()");
    check(bitsOf(span.last()) == bitsOf(last), what + ": last()");
    check(bitsOf(span.direction()) == model::directionBits(first, last), what + ": direction()");
    check(bitsOf(span.distance()) == model::distanceBits(first, last), what + ": distance()");
}

// The model against worked examples of the rule, before the first input: a
// model that misread the rule would otherwise agree with a library that
// misread it the same way.
void checkModelOnExamples() {
    using limits = std::numeric_limits<double>;
    const double nan = limits::quiet_NaN();
    const double inf = limits::infinity();
    const char* const ok = nullptr;
    const char* const tooFew = model::text::kTooFew;
    const char* const repeat = model::text::kNotUnique;
    const char* const turns = model::text::kNotMonotonic;
    const struct {
        Points points;
        const char* identifier;  // null: accepted
    } examples[] = {
        {{}, tooFew},
        {{nan}, tooFew},
        {{1}, tooFew},
        {{1, 1}, repeat},
        {{0.0, -0.0}, repeat},
        {{-0.0, 0.0}, repeat},
        {{inf, inf}, repeat},
        {{0, 1}, ok},
        {{1, 0}, ok},
        {{3, 2, 1}, ok},
        {{-0.0, 1}, ok},
        {{-inf, 0, inf}, ok},
        {{-1e308, 1e308}, ok},
        {{1, 2, 1}, turns},  // equal ends run backwards; step 1 rises
        {{0, 1, 0}, turns},
        {{1, 0, 1}, turns},       // fails at step 2
        {{1, 2, 0}, turns},       // fails at step 1
        {{0, 1, 2, 1.5}, turns},  // fails at the last step
        {{1, 2, 2}, repeat},
        {{1, 1, 0}, repeat},
        {{2, 1, 1}, repeat},
        {{1, 2, 1, 1}, turns},  // the first failing step decides
        {{3, 2, 3, 3}, turns},  // equal ends: the rise at step 2 comes first
        {{1, 1, 2, 0}, repeat},
        {{nan, nan}, ok},
        {{nan, 1}, ok},
        {{1, nan}, ok},
        {{2, nan, 0}, ok},
        {{0, nan, 0}, ok},
        {{3, 2, nan}, ok},
        {{nan, 2, 1}, ok},
        {{0, nan, 2}, turns},
        {{nan, 1, 2}, turns},
        {{1, 2, nan}, turns},
        {{nan, 1, 1}, repeat},  // the step out of the NaN falls, as the ends do
        {{2, 1, 1, nan}, repeat},
    };
    for (const auto& example : examples) {
        const model::SpanValidation got = model::validateSpan(example.points);
        std::string shown;
        for (double t : example.points) shown += std::to_string(t) + " ";
        if (example.identifier == nullptr) {
            check(got.verdict == Verdict::accepted, "model rejects the valid span " + shown);
        } else {
            check(got.verdict == Verdict::rejected && got.identifier == example.identifier,
                  "model gives the wrong outcome for " + shown);
        }
    }
}

// Runs one constructor, holds its outcome to the model and, on acceptance,
// the span to the points. Every constructor takes its one block before it
// looks at a value.
template <class Construct>
void checkConstructor(const Points& points, std::size_t requests, Construct construct,
                      const std::string& what) {
    FuzzHeap& heap = FuzzHeap::instance();
    const model::SpanValidation want = model::validateSpan(points);
    std::optional<Tspan> span;
    const std::size_t requestsBefore = heap.requests();
    const Outcome got = capture([&] { construct(span); });
    expectVerdict(got, want.verdict, want.identifier, what);
    check(heap.requests() - requestsBefore == requests, what + ": not one request for its block");
    if (!span) return;
    expectSpan(*span, points, what);

    const Tspan copy(*span);
    expectSpan(copy, points, what + ", copied");
    Tspan target(-1.0);
    target = *span;
    expectSpan(target, points, what + ", assigned");
    const Tspan& alias = target;
    const std::size_t beforeSelf = heap.requests();
    target = alias;
    check(heap.requests() == beforeSelf, what + ": self-assignment allocated");
    expectSpan(target, points, what + ", self-assigned");
}

}  // namespace

SIMULATION_BASE_FUZZ_SETUP_CHECKED(checkModelOnExamples)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    const Points points = decodePoints(in);
    {
        FixedVector<double> caller(points.size(), 0.0);
        for (std::size_t i = 0; i < points.size(); ++i) caller[i] = points[i];
        checkConstructor(
            points, points.empty() ? 0u : 1u,
            [&](std::optional<Tspan>& span) { span.emplace(caller); }, "Tspan(points)");
        check(sameBits(caller, points), "the caller's vector changed");
        const char* const diagnosed = Tspan::diagnose(caller).identifier;
        const char* const wanted = model::validateSpan(points).identifier;
        check(diagnosed == nullptr ? wanted == nullptr
                                   : wanted != nullptr && std::strcmp(diagnosed, wanted) == 0,
              "diagnose() differs from the constructor");

        const double t0 = points.size() > 0 ? points[0] : 0.0;
        const double tf = points.size() > 1 ? points[1] : 1.0;
        checkConstructor(
            {t0, tf}, 1u, [&](std::optional<Tspan>& span) { span.emplace(t0, tf); },
            "Tspan(t0, tf)");
        checkConstructor(
            {0.0, tf}, 1u, [&](std::optional<Tspan>& span) { span.emplace(tf); }, "Tspan(tf)");
    }
    check(FuzzHeap::instance().outstanding() == 0, "storage left outstanding after the input");
    return 0;
}
