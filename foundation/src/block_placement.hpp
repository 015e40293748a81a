// SPDX-License-Identifier: Apache-2.0
/// Internal to the foundation library: how the default heap gets a block from
/// the C library that it cannot mistake for one of its mapped blocks, which
/// it recognises by their address alone. Header-only so that tests can drive
/// it with a C library of their own.
#ifndef VANTOR_SRC_BLOCK_PLACEMENT_HPP
#define VANTOR_SRC_BLOCK_PLACEMENT_HPP

namespace vantor::detail {

/// The blocks held back, at most, before the request goes elsewhere.
constexpr int kMaxMisplacedBlocks = 8;

/// A block for which `misplaced(block)` is false, starting from `first`, the
/// answer of a first call of `allocate()`; or nullptr when `allocate()` gives
/// nullptr. Rarely the C library places a
/// block where a mapped one would start: such a block is held while the next
/// is asked for, so that one lands elsewhere, and all of them are given back
/// with `release(block)` afterwards. When kMaxMisplacedBlocks + 1 blocks in a
/// row are misplaced, the last is given back too and `elsewhere()` answers.
template <class Allocate, class Misplaced, class Release, class Elsewhere>
void* well_placed_block(void* first, Allocate allocate, Misplaced misplaced, Release release,
                        Elsewhere elsewhere) noexcept {
    void* block = first;
    if (block == nullptr || !misplaced(block)) return block;
    void* held[kMaxMisplacedBlocks];
    int count = 0;
    while (block != nullptr && misplaced(block) && count < kMaxMisplacedBlocks) {
        held[count++] = block;
        block = allocate();
    }
    for (int i = 0; i < count; ++i) release(held[i]);
    if (block != nullptr && misplaced(block)) {
        release(block);
        block = elsewhere();
    }
    return block;
}

}  // namespace vantor::detail

#endif  // VANTOR_SRC_BLOCK_PLACEMENT_HPP
