// SPDX-License-Identifier: Apache-2.0
/// Internal to the foundation library: the store of released large blocks
/// that the default heap keeps for reuse, and the parser of its budget.
/// Header-only so that tests can exercise the policy on their own instance;
/// nothing here is exported.
#ifndef VANTOR_SRC_BLOCK_CACHE_HPP
#define VANTOR_SRC_BLOCK_CACHE_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace vantor::detail {

/// Blocks of this many bytes or more go through the cache; smaller ones go
/// straight to the C library. Measured on this project's machines (bench_heap,
/// block_cycle): three live blocks of 32 KiB cycle within 1.4 times the cost
/// of writing them, three of 64 KiB at 27 times, since the C library then
/// gives the freed memory back to the system and faults it in again.
constexpr std::size_t kCachedBlockMin = std::size_t{32} << 10;

/// The budget when the environment sets none: about what the C library
/// itself keeps at the top of its heap at most (twice its largest dynamic
/// mmap threshold), and room for the eight 8 MB blocks of two identity
/// patterns of 10^6 rows.
constexpr std::size_t kDefaultCacheBudget = std::size_t{64} << 20;

/// The budget given by the text of the environment variable: decimal digits,
/// optionally followed by one of K, M, G (binary multiples); "0" turns the
/// cache off. A null text, or any other text (signs, spaces, other suffixes,
/// a value beyond SIZE_MAX - 1), gives `fallback`.
constexpr std::size_t parse_cache_budget(const char* text, std::size_t fallback) noexcept {
    if (text == nullptr || *text == '\0') return fallback;
    constexpr std::size_t kLimit = SIZE_MAX - 1;
    std::size_t value = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<std::size_t>(*p - '0');
        if (value > (kLimit - digit) / 10) return fallback;
        value = value * 10 + digit;
    }
    if (p == text) return fallback;
    unsigned shift = 0;
    if (*p == 'K') shift = 10;
    if (*p == 'M') shift = 20;
    if (*p == 'G') shift = 30;
    if (shift != 0) ++p;
    if (*p != '\0') return fallback;
    if (value > (kLimit >> shift)) return fallback;
    return value << shift;
}

/// Up to `kSlots` released blocks with their usable sizes, at most `budget`
/// bytes in all, oldest evicted first. A block still kept when kDecayKeeps
/// blocks have been kept after it is evicted too, so memory that a program
/// no longer asks for goes back though the budget is not reached.
///
/// One lock guards it, held for a scan of at most kSlots entries and never
/// across a call into the system; every operation waits for it. The default
/// heap takes the lock in the thread that forks and releases it in both
/// processes afterwards (lock() and unlock(), from fork handlers), so a child
/// never inherits it held. Constant-initialised and trivially destructible,
/// so a static instance is usable before any dynamic initialisation and
/// during static destruction.
class block_cache {
public:
    static constexpr std::size_t kSlots = 32;
    static constexpr std::uint64_t kDecayKeeps = 256;
    /// What keep() returns for a block that is kept already.
    static constexpr std::size_t kAlreadyKept = SIZE_MAX;

    constexpr block_cache() noexcept = default;

    /// A kept block whose usable size is at least `bytes` and exceeds it by at
    /// most a quarter (the best fit; of equal fits the one released last,
    /// whose lines are likeliest still in cache), removed from the cache; or
    /// nullptr. `usable` receives the block's usable size.
    void* take(std::size_t bytes, std::size_t& usable) noexcept {
        lock();
        std::size_t best = kSlots;
        for (std::size_t i = count_; i-- > 0;) {
            const std::size_t size = slots_[i].size;
            if (size >= bytes && size - bytes <= bytes / 4 &&
                (best == kSlots || size < slots_[best].size)) {
                best = i;
            }
        }
        void* block = nullptr;
        if (best != kSlots) {
            block = slots_[best].block;
            usable = slots_[best].size;
            remove(best);
        }
        unlock();
        return block;
    }

    /// Keeps `block` of `size` usable bytes if it fits in `budget`, evicting
    /// the blocks left unused too long and then the oldest as needed. Writes
    /// the blocks to hand back to the system to `out` (at most kSlots; `block`
    /// itself when it is not kept) and returns their number; or returns
    /// kAlreadyKept, keeping nothing and writing nothing, when `block` is kept
    /// already (a second release of one block).
    std::size_t keep(void* block, std::size_t size, std::size_t budget, void** out) noexcept {
        lock();
        for (std::size_t i = 0; i < count_; ++i) {
            if (slots_[i].block == block) {
                unlock();
                return kAlreadyKept;
            }
        }
        if (size > budget) {
            unlock();
            out[0] = block;
            return 1;
        }
        ++keeps_;
        std::size_t evicted = 0;
        while (count_ != 0 && (count_ == kSlots || bytes_ + size > budget ||
                               keeps_ - slots_[0].kept_at >= kDecayKeeps)) {
            out[evicted++] = slots_[0].block;
            remove(0);
        }
        slots_[count_++] = slot{block, size, keeps_};
        bytes_ += size;
        unlock();
        return evicted;
    }

    /// Empties the cache: writes every kept block to `out` (at most kSlots)
    /// and returns their number. Waits while another thread holds the lock.
    std::size_t drain(void** out) noexcept {
        lock();
        const std::size_t n = count_;
        for (std::size_t i = 0; i < n; ++i) out[i] = slots_[i].block;
        count_ = 0;
        bytes_ = 0;
        unlock();
        return n;
    }

    /// The usable bytes kept; for tests, read while no other thread is at work.
    std::size_t kept_bytes() const noexcept { return bytes_; }
    std::size_t kept_blocks() const noexcept { return count_; }

    /// Waits for the lock and takes it: for the fork handlers, and for tests
    /// that hold it while another thread works.
    void lock() noexcept {
        for (unsigned spins = 0;; ++spins) {
            if (locked_.load(std::memory_order_relaxed) == 0 &&
                locked_.exchange(1, std::memory_order_acquire) == 0) {
                return;
            }
            // The holder runs a short scan: spin a little, then let it run.
            if (spins >= 64) std::this_thread::yield();
        }
    }

    /// Releases the lock; in a forked child, makes it free whoever held it.
    void unlock() noexcept { locked_.store(0, std::memory_order_release); }

private:
    struct slot {
        void* block;
        std::size_t size;
        std::uint64_t kept_at;  // the value of keeps_ when it was kept
    };

    /// Slots stay in release order, oldest first, so eviction takes slot 0.
    void remove(std::size_t i) noexcept {
        bytes_ -= slots_[i].size;
        for (std::size_t k = i + 1; k < count_; ++k) slots_[k - 1] = slots_[k];
        --count_;
    }

    // 32 bits wide: narrower atomics need a runtime library on some targets.
    std::atomic<std::uint32_t> locked_{0};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    std::uint64_t keeps_ = 0;  // blocks kept so far: the cache's clock
    slot slots_[kSlots] = {};
};

}  // namespace vantor::detail

#endif  // VANTOR_SRC_BLOCK_CACHE_HPP
