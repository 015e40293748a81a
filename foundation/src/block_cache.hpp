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
/// bytes in all, oldest evicted first.
///
/// Every operation only tries the lock, briefly, and does nothing when it
/// stays busy: a request then goes to the C library and a released block is
/// handed back to it. So no caller ever waits on another, and a child process
/// forked while another thread held the lock simply bypasses the cache.
/// Constant-initialised and trivially destructible, so a static instance is
/// usable before any dynamic initialisation and during static destruction.
class block_cache {
public:
    static constexpr std::size_t kSlots = 32;

    constexpr block_cache() noexcept = default;

    /// A kept block whose usable size is at least `bytes` and exceeds it by at
    /// most a quarter (the best fit; of equal fits the one released last,
    /// whose lines are likeliest still in cache), removed from the cache; or
    /// nullptr. `usable` receives the block's usable size.
    void* take(std::size_t bytes, std::size_t& usable) noexcept {
        if (!try_lock()) return nullptr;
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
    /// the oldest blocks as needed. Writes the blocks to hand back to the C
    /// library to `out` (at most kSlots + 1; `block` itself when it is not
    /// kept) and returns their number.
    std::size_t keep(void* block, std::size_t size, std::size_t budget, void** out) noexcept {
        if (size > budget || !try_lock()) {
            out[0] = block;
            return 1;
        }
        std::size_t evicted = 0;
        while (count_ != 0 && (count_ == kSlots || bytes_ + size > budget)) {
            out[evicted++] = slots_[0].block;
            remove(0);
        }
        slots_[count_++] = slot{block, size};
        bytes_ += size;
        unlock();
        return evicted;
    }

    /// Empties the cache: writes every kept block to `out` (at most kSlots)
    /// and returns their number.
    std::size_t drain(void** out) noexcept {
        if (!try_lock()) return 0;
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

private:
    struct slot {
        void* block;
        std::size_t size;
    };

    /// A few hundred tries cover a critical section of the other thread
    /// (a scan of at most kSlots entries); then give up.
    bool try_lock() noexcept {
        for (int attempt = 0; attempt < 256; ++attempt) {
            if (!locked_.load(std::memory_order_relaxed) &&
                !locked_.exchange(true, std::memory_order_acquire)) {
                return true;
            }
        }
        return false;
    }
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

    /// Slots stay in release order, oldest first, so eviction takes slot 0.
    void remove(std::size_t i) noexcept {
        bytes_ -= slots_[i].size;
        for (std::size_t k = i + 1; k < count_; ++k) slots_[k - 1] = slots_[k];
        --count_;
    }

    std::atomic<bool> locked_{false};
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    slot slots_[kSlots] = {};
};

}  // namespace vantor::detail

#endif  // VANTOR_SRC_BLOCK_CACHE_HPP
