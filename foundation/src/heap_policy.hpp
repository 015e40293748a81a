// SPDX-License-Identifier: Apache-2.0
/// Internal to the foundation library: the default heap's policy, all of it
/// in one type. The default heap forwards every request and every release
/// here; a change to where blocks come from or go back to is made here.
#ifndef VANTOR_SRC_HEAP_POLICY_HPP
#define VANTOR_SRC_HEAP_POLICY_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "block_cache.hpp"

namespace vantor::detail {

struct mapped_header;

/// Where the default heap's blocks come from and where they go back.
///
/// - Small blocks (below kCachedBlockMin) come from the C library, of exactly
///   the size asked for, and go back to it.
/// - Large blocks are mappings of their own, kept after release in a
///   block_cache within a byte budget (VANTOR_HEAP_CACHE_BYTES, read once)
///   and unmapped when they leave it, so their pages go back to the system.
/// - The mappings held at once are bounded (a quarter of the system's limit
///   of mappings per process where it states one): beyond the bound, and
///   whenever the system refuses a mapping, a large block comes from the C
///   library instead, on pages of its own that go back to the system when it
///   is released (a spilled block), but for its first page, which the C
///   library keeps until the last spilled block is back or a failed request
///   drains the heap. A mapping the system refuses to unmap has its pages
///   discarded at once and is unmapped again later, so neither resident
///   memory nor correctness rests on one mapping per block.
/// - A request that fails hands every kept block back and is tried once
///   more. With the budget 0 (off, or a memory checker seen) every block
///   comes from the C library.
///
/// A mapped block starts one header line past a page granule, a spilled one
/// two lines past, and a small block of the C library never does either
/// (block_placement.hpp), so a release tells the kinds apart by address
/// alone. Constant-initialised and trivially destructible: usable before any
/// dynamic initialisation and while static objects are destroyed.
class heap_policy {
public:
    constexpr heap_policy() noexcept = default;

    /// A block of at least `bytes` bytes on a 64-byte boundary, or nullptr
    /// once every kept block has gone back and the request still fails.
    void* take(std::size_t bytes) noexcept;

    /// Gives back a block that take() returned; not null. A second release
    /// that the policy can recognise (the block is kept, or its header no
    /// longer holds its seal) stops the process with a message.
    void give_back(void* block) noexcept;

    /// Hands every kept block back to the system and unmaps again what the
    /// system refused to unmap before; the number of mappings handed back.
    std::size_t drain() noexcept;

    /// Kept blocks are poisoned under AddressSanitizer (a use after release
    /// is reported as a use of poisoned memory) and unpoisoned when handed
    /// out, only the bytes asked for, or unmapped.
    static void poison(void* block, std::size_t bytes) noexcept;
    static void unpoison(void* block, std::size_t bytes) noexcept;

    /// For the fork handlers: the thread that forks holds the lock across
    /// the fork, so the child inherits the policy unlocked and consistent.
    void lock() noexcept { cache_.lock(); }
    void unlock() noexcept { cache_.unlock(); }

private:
    std::size_t budget() noexcept {
        const std::size_t budget = budget_.load(std::memory_order_acquire);
        return budget != kBudgetUnread ? budget : read_settings();
    }
    std::size_t read_settings() noexcept;
    void* large_block(std::size_t bytes) noexcept;
    void* block_again(std::size_t bytes, void* first) noexcept;
    void* spilled_block(std::size_t bytes) noexcept;
    void release_spilled(void* block) noexcept;
    void* c_library_block(std::size_t bytes, void* first) noexcept;
    void* map_block(std::size_t bytes) noexcept;
    void keep(void* block, std::size_t budget) noexcept;
    void unmap_block(void* block) noexcept;
    void hold_unmappable(mapped_header* header) noexcept;
    std::size_t unmap_held() noexcept;

    static constexpr std::size_t kBudgetUnread = SIZE_MAX;

    block_cache cache_;
    std::atomic<std::size_t> budget_{kBudgetUnread};
    std::atomic<std::uint32_t> fork_handlers_installed_{0};
    std::atomic<std::size_t> mapping_bound_{0};
    std::atomic<std::size_t> live_mappings_{0};
    // Spilled blocks handed out and not yet given back.
    std::atomic<std::size_t> live_spilled_{0};
    // Mappings the system refused to unmap, linked through their headers;
    // guarded by the cache's lock.
    mapped_header* unmappable_ = nullptr;
    std::atomic<std::size_t> unmappable_count_{0};
};

/// The default heap's one policy.
extern heap_policy default_policy;

}  // namespace vantor::detail

#endif  // VANTOR_SRC_HEAP_POLICY_HPP
