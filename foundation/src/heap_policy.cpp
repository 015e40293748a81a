// SPDX-License-Identifier: Apache-2.0
#include "heap_policy.hpp"

#include <cstdlib>
#include <type_traits>

#include "block_placement.hpp"
#include "memory_checkers.hpp"
#include "system_memory.hpp"

namespace vantor::detail {

heap_policy default_policy;
static_assert(std::is_trivially_destructible_v<heap_policy>,
              "the policy must stay usable while static objects are destroyed");

namespace {

namespace os = system_memory;

constexpr std::size_t kAlignment = 64;

// Mappings held at once where the system states no limit of its own.
constexpr std::size_t kDefaultMappingBound = 16384;

// The header line at the start of a mapping; the block starts on the next
// 64-byte boundary. A large block that the C library holds (beyond the bound
// of mappings) starts one line further, past a header of its own, so that a
// release tells the three kinds apart by address alone.
constexpr std::size_t kHeaderBytes = kAlignment;
constexpr std::size_t kSpilledOffset = 2 * kAlignment;
static_assert(kSpilledOffset < os::kPageGranule);

constexpr const char* kReleasedTwice = "vantor::aligned_heap::release: block released twice";

}  // namespace

struct mapped_header {
    std::size_t mapping_bytes;
    // What seal_for gives while the block is handed out or kept; anything
    // else once it is unmapped or held for unmapping.
    std::uintptr_t seal;
    mapped_header* next_unmappable;
};
static_assert(sizeof(mapped_header) <= kHeaderBytes);

namespace {

std::uintptr_t seal_for(const mapped_header* header, std::size_t mapping) noexcept {
    constexpr auto kKey = static_cast<std::uintptr_t>(0x9e3779b97f4a7c15u);
    return reinterpret_cast<std::uintptr_t>(header) ^ mapping ^ kKey;
}

std::size_t placement(const void* block) noexcept {
    return reinterpret_cast<std::uintptr_t>(block) & (os::kPageGranule - 1);
}

// Placed where a mapped block or a spilled one starts: a small block of the
// C library must not be.
bool misplaced(const void* block) noexcept {
    const std::size_t offset = placement(block);
    return offset == kHeaderBytes || offset == kSpilledOffset;
}

mapped_header* header_of(void* block) noexcept {
    return static_cast<mapped_header*>(
        static_cast<void*>(static_cast<unsigned char*>(block) - kHeaderBytes));
}

void lock_for_fork() { default_policy.lock(); }
void unlock_after_fork() { default_policy.unlock(); }

}  // namespace

void heap_policy::poison(void* block, std::size_t bytes) noexcept { detail::poison(block, bytes); }
void heap_policy::unpoison(void* block, std::size_t bytes) noexcept {
    detail::unpoison(block, bytes);
}

// With the budget 0 every block comes from the C library, as asked. Small
// blocks come from it too, unless it placed one where the heap's own start.
void* heap_policy::take(std::size_t bytes) noexcept {
    if (budget() == 0) return os::c_library_allocate(bytes, kAlignment);
    if (bytes >= kCachedBlockMin) return large_block(bytes);
    void* const block = os::c_library_allocate(bytes, kAlignment);
    if (block != nullptr && !misplaced(block)) return block;
    return block_again(bytes, block);
}

void heap_policy::give_back(void* block) noexcept {
    const std::size_t budget = this->budget();
    const std::size_t offset = placement(block);
    if (budget == 0 || (offset != kHeaderBytes && offset != kSpilledOffset)) {
        os::c_library_release(block);
        return;
    }
    if (offset == kHeaderBytes) {
        keep(block, budget);
    } else {
        release_spilled(block);
    }
}

std::size_t heap_policy::drain() noexcept {
    void* kept[block_cache::kSlots];
    const std::size_t count = cache_.drain(kept);
    for (std::size_t i = 0; i < count; ++i) unmap_block(kept[i]);
    const std::size_t unmapped = count + unmap_held();
    // The first pages of released spilled blocks, and whatever else the C
    // library holds free, go back too before a failed request is tried again.
    os::c_library_trim();
    return unmapped;
}

// Read on first use and kept; two threads that both find the budget unread
// compute the same settings, and the first budget stored stays. Under a
// memory or thread checker the default is 0, so that every block goes back
// to the C library, where the checker sees it.
[[gnu::noinline]] std::size_t heap_policy::read_settings() noexcept {
    const std::size_t fallback = memory_checker_present() ? 0 : kDefaultCacheBudget;
    std::size_t budget = parse_cache_budget(std::getenv("VANTOR_HEAP_CACHE_BYTES"), fallback);
    const std::size_t limit = os::mapping_limit();
    mapping_bound_.store(limit != 0 ? limit / 4 : kDefaultMappingBound, std::memory_order_relaxed);
    // Without its fork handlers the cache stays off.
    if (budget != 0 && fork_handlers_installed_.exchange(1, std::memory_order_acq_rel) == 0 &&
        !os::on_fork(lock_for_fork, unlock_after_fork, unlock_after_fork)) {
        budget = 0;
    }
    std::size_t unread = kBudgetUnread;
    if (!budget_.compare_exchange_strong(unread, budget, std::memory_order_acq_rel)) return unread;
    return budget;
}

// A kept block, a new mapping, or beyond the bound of mappings (or with the
// system refusing one) a spilled block of the C library; when none can be
// had, every kept block handed back and one more try. Out of line, so that
// the small blocks' path stays a test and a call into the C library.
[[gnu::noinline]] void* heap_policy::large_block(std::size_t bytes) noexcept {
    for (bool again = false;; again = true) {
        std::size_t usable = 0;
        if (void* block = cache_.take(bytes, usable)) {
            // Under AddressSanitizer only the bytes asked for become usable.
            unpoison(block, bytes);
            return block;
        }
        if (void* block = map_block(bytes)) return block;
        if (void* block = spilled_block(bytes)) return block;
        if (again || drain() == 0) return nullptr;
    }
}

// The C library's answer `first` to a small request, placed where none of
// the heap's own blocks start; and when that fails, every kept block handed
// back and one more try.
[[gnu::noinline]] void* heap_policy::block_again(std::size_t bytes, void* first) noexcept {
    for (bool again = false;; again = true) {
        if (void* block = c_library_block(bytes, first)) return block;
        if (again || drain() == 0) return nullptr;
        first = os::c_library_allocate(bytes, kAlignment);
    }
}

// A large block of the C library on a page of its own, past a sealed header
// of the C library's block size: its release can give the pages back.
void* heap_policy::spilled_block(std::size_t bytes) noexcept {
    if (bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t total = bytes + kSpilledOffset;
    void* const start = os::c_library_allocate(total, os::kPageGranule);
    if (start == nullptr) return nullptr;
    auto* const header = static_cast<mapped_header*>(start);
    *header = mapped_header{total, seal_for(header, total), nullptr};
    live_spilled_.fetch_add(1, std::memory_order_relaxed);
    return static_cast<unsigned char*>(start) + kSpilledOffset;
}

// The whole pages past the header's go back to the system before the block
// goes back to the C library, which keeps a freed block inside its heap
// where it cannot trim it. The C library writes its own records of a free
// block at its start and past its end, on pages that stay until the last
// spilled block is back: then the C library is asked to give back every
// whole free page of its heap, those first pages among them. Not on Windows,
// whose heap gives large free ranges back itself.
[[gnu::noinline]] void heap_policy::release_spilled(void* block) noexcept {
    auto* const header = static_cast<mapped_header*>(
        static_cast<void*>(static_cast<unsigned char*>(block) - kSpilledOffset));
    const std::size_t total = header->mapping_bytes;
    if (header->seal != seal_for(header, total)) os::stop_process(kReleasedTwice);
    header->seal = 0;
#if !defined(_WIN32)
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(header);
    const std::uintptr_t first_page = start + os::kPageGranule;
    const std::uintptr_t end = (start + total) & ~std::uintptr_t{os::kPageGranule - 1};
    if (end > first_page) os::discard(reinterpret_cast<void*>(first_page), end - first_page);
#endif
    os::c_library_release(header);
    if (live_spilled_.fetch_sub(1, std::memory_order_acq_rel) == 1) os::c_library_trim();
}

// A block of exactly `bytes` from the C library that give_back will not take
// for a mapped one, given the C library's first answer; mapped itself in the
// rare case that the C library keeps placing blocks where mapped ones start.
void* heap_policy::c_library_block(std::size_t bytes, void* first) noexcept {
    return well_placed_block(
        first, [bytes] { return os::c_library_allocate(bytes, kAlignment); }, misplaced,
        os::c_library_release, [this, bytes] { return map_block(bytes); });
}

void* heap_policy::map_block(std::size_t bytes) noexcept {
    if (bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t granules = (bytes + kHeaderBytes + os::kPageGranule - 1) / os::kPageGranule;
    const std::size_t mapping = granules * os::kPageGranule;
    if (live_mappings_.fetch_add(1, std::memory_order_relaxed) >=
        mapping_bound_.load(std::memory_order_relaxed)) {
        live_mappings_.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    void* const pages = os::map(mapping);
    if (pages == nullptr) {
        live_mappings_.fetch_sub(1, std::memory_order_relaxed);
        return nullptr;
    }
    auto* const header = static_cast<mapped_header*>(pages);
    *header = mapped_header{mapping, seal_for(header, mapping), nullptr};
    return static_cast<unsigned char*>(pages) + kHeaderBytes;
}

// Keeps a mapped block, or unmaps it and whatever it pushes out.
[[gnu::noinline]] void heap_policy::keep(void* block, std::size_t budget) noexcept {
    mapped_header* const header = header_of(block);
    const std::size_t mapping = header->mapping_bytes;
    if (header->seal != seal_for(header, mapping)) os::stop_process(kReleasedTwice);
    // Poisoned before another thread can take it.
    const std::size_t size = mapping - kHeaderBytes;
    poison(block, size);
    void* hand_back[block_cache::kSlots];
    const std::size_t count = cache_.keep(block, size, budget, hand_back);
    if (count == block_cache::kAlreadyKept) os::stop_process(kReleasedTwice);
    for (std::size_t i = 0; i < count; ++i) unmap_block(hand_back[i]);
}

void heap_policy::unmap_block(void* block) noexcept {
    mapped_header* const header = header_of(block);
    const std::size_t mapping = header->mapping_bytes;
    unpoison(header, mapping);
    header->seal = 0;
    if (!os::unmap(header, mapping)) {
        hold_unmappable(header);
        return;
    }
    live_mappings_.fetch_sub(1, std::memory_order_relaxed);
    // A mapping gone may let a held one go too.
    if (unmappable_count_.load(std::memory_order_relaxed) != 0) unmap_held();
}

// The pages go back at once; the mapping waits for a later try.
void heap_policy::hold_unmappable(mapped_header* header) noexcept {
    const std::size_t mapping = header->mapping_bytes;
    os::discard(header, mapping);
    header->mapping_bytes = mapping;
    header->seal = 0;
    cache_.lock();
    header->next_unmappable = unmappable_;
    unmappable_ = header;
    unmappable_count_.fetch_add(1, std::memory_order_relaxed);
    cache_.unlock();
}

// Unmaps held mappings until the system refuses one; the number unmapped.
std::size_t heap_policy::unmap_held() noexcept {
    std::size_t unmapped = 0;
    for (;;) {
        cache_.lock();
        mapped_header* const header = unmappable_;
        if (header != nullptr) {
            unmappable_ = header->next_unmappable;
            unmappable_count_.fetch_sub(1, std::memory_order_relaxed);
        }
        cache_.unlock();
        if (header == nullptr) return unmapped;
        if (!os::unmap(header, header->mapping_bytes)) {
            cache_.lock();
            header->next_unmappable = unmappable_;
            unmappable_ = header;
            unmappable_count_.fetch_add(1, std::memory_order_relaxed);
            cache_.unlock();
            return unmapped;
        }
        live_mappings_.fetch_sub(1, std::memory_order_relaxed);
        ++unmapped;
    }
}

}  // namespace vantor::detail
