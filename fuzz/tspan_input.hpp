// SPDX-License-Identifier: Apache-2.0
// How the time span fuzz target reads its bytes: a count (0 to 16) and that
// many points. Shared with the test that replays the corpus, so both see the
// inputs the same way.
#ifndef SIMULATION_BASE_FUZZ_TSPAN_INPUT_HPP
#define SIMULATION_BASE_FUZZ_TSPAN_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz_support.hpp"
#include "bits.hpp"

namespace simulation_base::fuzz {

// One point: a special value (NaNs with either sign and a payload,
// infinities, extremes, subnormals, signed zeros), the point before it plus a
// small step, or raw 64 bits.
inline double decodePoint(ByteReader& in, double previous) {
    using limits = std::numeric_limits<double>;
    static const double kSpecial[] = {
        limits::quiet_NaN(),
        -limits::quiet_NaN(),
        bitwise::fromBits(0x7FF8000000000123u),  // a NaN with a payload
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
    return bitwise::fromBits(in.u64());
}

// The points of one input.
inline std::vector<double> decodePoints(ByteReader& in) {
    std::vector<double> points(in.byte() % 17u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        points[i] = decodePoint(in, i == 0 ? 0.0 : points[i - 1]);
    }
    return points;
}

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_TSPAN_INPUT_HPP
