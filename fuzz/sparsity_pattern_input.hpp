// SPDX-License-Identifier: Apache-2.0
// How the sparsity pattern fuzz target reads its bytes: a pattern's m, n, ir
// and jc. Shared with the test that replays the corpus, so both see the
// inputs the same way.
#ifndef SIMULATION_BASE_FUZZ_SPARSITY_PATTERN_INPUT_HPP
#define SIMULATION_BASE_FUZZ_SPARSITY_PATTERN_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.hpp"

namespace simulation_base::fuzz {

struct Input {
    std::uint64_t m = 0;
    std::uint64_t n = 0;
    std::vector<std::int64_t> ir;
    std::vector<std::int64_t> jc;
};

// Column starts mostly rise by 0 to 3, so that many inputs reach the row
// tests; now and then one is set outright to a small, extreme or raw value.
inline Input decodeInput(ByteReader& in) {
    Input input;
    input.m = decodeDimension(in);
    input.n = decodeDimension(in);
    const std::uint8_t flags = in.byte();
    const std::size_t jcLength =
        (flags & 1) == 0 && input.n < 17 ? static_cast<std::size_t>(input.n) + 1 : in.byte() % 18u;
    const std::size_t irLength = in.byte() % 33u;
    for (std::size_t k = 0; k < irLength; ++k) input.ir.push_back(decodeIndex(in));
    for (std::size_t c = 0; c < jcLength; ++c) {
        if (c == 0) {
            input.jc.push_back((flags & 2) == 0 ? 0 : decodeIndex(in));
            continue;
        }
        const std::uint8_t step = in.byte();
        const auto previous = static_cast<std::uint64_t>(input.jc.back());
        input.jc.push_back(step < 0xE0 ? static_cast<std::int64_t>(previous + step % 4u)
                                       : decodeIndex(in));
    }
    return input;
}

}  // namespace simulation_base::fuzz

#endif  // SIMULATION_BASE_FUZZ_SPARSITY_PATTERN_INPUT_HPP
