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
#include "tspan_model.hpp"

SIMULATION_BASE_FUZZ_SETUP

namespace {

using simulation_base::FixedVector;
using simulation_base::Tspan;
using namespace simulation_base::fuzz;
using model::bitsOf;
using Points = std::vector<double>;

double fromBits(std::uint64_t bits) {
    double x = 0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

double decodePoint(ByteReader& in, double previous) {
    using limits = std::numeric_limits<double>;
    static const double kSpecial[] = {
        limits::quiet_NaN(),
        -limits::quiet_NaN(),
        fromBits(0x7FF8000000000123u),  // a NaN with a payload
        -limits::infinity(),
        -limits::max(),
        -1.0,
        -limits::denorm_min(),
        -0.0,
        0.0,
        limits::denorm_min(),
        0.5,
        1.0,
        2.0,
        1e308,
        limits::max(),
        limits::infinity(),
    };
    const std::uint8_t b = in.byte();
    if (b < 0xB0) return kSpecial[b % 16u];
    if (b < 0xF0) return previous + (static_cast<int>(b) - 0xD0);
    return fromBits(in.u64());
}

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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ByteReader in(data, size);
    Points points(in.byte() % 17u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = decodePoint(in, i == 0 ? 0.0 : points[i - 1]);
    }
    {
        FixedVector<double> caller(points.size(), 0.0);
        for (std::size_t i = 0; i < points.size(); ++i) caller[i] = points[i];
        checkConstructor(
            points, points.empty() ? 0u : 1u,
            [&](std::optional<Tspan>& span) { span.emplace(caller); }, "Tspan(points)");
        check(sameBits(caller, points), "the caller's vector changed");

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
