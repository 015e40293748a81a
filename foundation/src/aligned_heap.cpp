// SPDX-License-Identifier: Apache-2.0
#include "vantor/aligned_heap.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "block_cache.hpp"
#include "block_placement.hpp"
#include "memory_checkers.hpp"
#include "system_memory.hpp"

namespace vantor {
namespace {

namespace os = detail::system_memory;

// Requests and releases of large blocks go through a cache of recently
// released blocks, so a program that builds and drops large vectors step
// after step does not fault every page in again. Those blocks are mapped
// straight from the system, and unmapped when they leave the cache: kept or
// not, none sits in the C library's heap and stops it from giving memory
// back. Small blocks go straight to the C library, which keeps them well.
class system_aligned_heap final : public aligned_heap {
public:
    constexpr system_aligned_heap() noexcept = default;
    void* allocate(std::size_t bytes) override;
    void release(void* block) override;
};

// Holds the default heap without ever destroying it: the union's destructor
// does nothing, so blocks can still be released while other modules' static
// objects are destroyed at exit. Constant-initialised, so it is ready before
// any dynamic initialisation in any module runs.
union default_heap_holder {
    constexpr default_heap_holder() noexcept : heap() {}
    ~default_heap_holder() {}
    system_aligned_heap heap;
};

default_heap_holder default_heap;

// Constant-initialised and trivially destructible, like the heap itself.
detail::block_cache cache;
static_assert(std::is_trivially_destructible_v<detail::block_cache>,
              "the cache must stay usable while static objects are destroyed");

// A mapped block: one header line at the start of its pages, the block on
// the next 64-byte boundary. So a mapped block, and only a mapped block,
// starts kHeaderBytes past a page granule; release tells the two kinds apart
// by address alone, without asking the C library.
constexpr std::size_t kHeaderBytes = aligned_heap::alignment;
static_assert(kHeaderBytes < os::kPageGranule);

struct mapped_header {
    std::size_t mapping_bytes;
};

bool is_mapped(const void* block) noexcept {
    return (reinterpret_cast<std::uintptr_t>(block) & (os::kPageGranule - 1)) == kHeaderBytes;
}

mapped_header* header_of(void* block) noexcept {
    return static_cast<mapped_header*>(
        static_cast<void*>(static_cast<unsigned char*>(block) - kHeaderBytes));
}

void* mapped_block(std::size_t bytes) noexcept {
    if (bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t granules = (bytes + kHeaderBytes + os::kPageGranule - 1) / os::kPageGranule;
    const std::size_t mapping = granules * os::kPageGranule;
    void* const pages = os::map(mapping);
    if (pages == nullptr) return nullptr;
    static_cast<mapped_header*>(pages)->mapping_bytes = mapping;
    return static_cast<unsigned char*>(pages) + kHeaderBytes;
}

// The bytes of a mapped block that a request may use.
std::size_t usable_size(void* block) noexcept {
    return header_of(block)->mapping_bytes - kHeaderBytes;
}

void unmap_block(void* block) noexcept {
    mapped_header* const header = header_of(block);
    const std::size_t mapping = header->mapping_bytes;
    detail::unpoison(header, mapping);
    os::unmap(header, mapping);
}

void unmap_all(void* const* blocks, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) unmap_block(blocks[i]);
}

// A block of exactly `bytes` from the C library that release will not take
// for a mapped one, given the C library's first answer; mapped itself in the
// rare case that the C library keeps placing blocks where mapped ones start.
void* c_library_block(std::size_t bytes, void* first) noexcept {
    return detail::well_placed_block(
        first, [bytes] { return os::c_library_allocate(bytes, aligned_heap::alignment); },
        is_mapped, os::c_library_release, [bytes] { return mapped_block(bytes); });
}

// Fork handlers: the thread that forks holds the cache's lock across the
// fork, so the child inherits the cache unlocked and consistent, even when
// another thread was inside it at that moment.
void lock_for_fork() { cache.lock(); }
void unlock_after_fork() { cache.unlock(); }

constexpr std::size_t kBudgetUnread = SIZE_MAX;
std::atomic<std::size_t> cache_budget_bytes{kBudgetUnread};
std::atomic<std::uint32_t> fork_handlers_installed{0};

// The budget, read from VANTOR_HEAP_CACHE_BYTES on first use and kept. Two
// threads that both find it unread compute the same value. Under a memory or
// thread checker the default is 0, so that every block goes back to the C
// library, where the checker sees it.
std::size_t cache_budget() noexcept {
    std::size_t budget = cache_budget_bytes.load(std::memory_order_acquire);
    if (budget != kBudgetUnread) return budget;
    const std::size_t fallback = detail::memory_checker_present() ? 0 : detail::kDefaultCacheBudget;
    budget = detail::parse_cache_budget(std::getenv("VANTOR_HEAP_CACHE_BYTES"), fallback);
    // Without its fork handlers the cache stays off.
    if (budget != 0 && fork_handlers_installed.exchange(1, std::memory_order_acq_rel) == 0 &&
        !os::on_fork(lock_for_fork, unlock_after_fork, unlock_after_fork)) {
        budget = 0;
    }
    // The first value stored stays: every caller sees the same budget.
    std::size_t unread = kBudgetUnread;
    if (!cache_budget_bytes.compare_exchange_strong(unread, budget, std::memory_order_acq_rel)) {
        return unread;
    }
    return budget;
}

// Hands every kept block back to the system; the number handed back.
std::size_t drain_cache() noexcept {
    void* kept[detail::block_cache::kSlots];
    const std::size_t count = cache.drain(kept);
    unmap_all(kept, count);
    return count;
}

void* cached_or_mapped_block(std::size_t bytes) noexcept {
    std::size_t usable = 0;
    if (void* block = cache.take(bytes, usable)) {
        // Under AddressSanitizer only the bytes asked for become usable.
        detail::unpoison(block, bytes);
        return block;
    }
    return mapped_block(bytes);
}

// The paths of the cache on, out of line, so that the small blocks' path
// stays a test and a call into the C library.
[[gnu::noinline]] void* large_block(std::size_t bytes) noexcept {
    if (void* block = cached_or_mapped_block(bytes)) return block;
    return drain_cache() == 0 ? nullptr : mapped_block(bytes);
}

// A small block that the C library placed like a mapped one, or none.
[[gnu::noinline]] void* small_block_again(std::size_t bytes, void* first) noexcept {
    void* block = first == nullptr ? nullptr : c_library_block(bytes, first);
    if (block != nullptr || drain_cache() == 0) return block;
    return c_library_block(bytes, os::c_library_allocate(bytes, aligned_heap::alignment));
}

// Keeps a mapped block, or unmaps it and whatever it pushes out.
[[gnu::noinline]] void keep_mapped(void* block, std::size_t budget) noexcept {
    // Kept blocks are poisoned under AddressSanitizer, before another thread
    // can take this one: a use after release is reported as a use after
    // poison. Blocks are unpoisoned again just before they are unmapped.
    const std::size_t size = usable_size(block);
    detail::poison(block, size);
    void* handBack[detail::block_cache::kSlots + 1];
    const std::size_t count = cache.keep(block, size, budget, handBack);
    if (count == detail::block_cache::kAlreadyKept) {
        os::stop_process("vantor::aligned_heap::release: block released twice");
    }
    unmap_all(handBack, count);
}

}  // namespace

std::atomic<aligned_heap*> aligned_heap::instance{&default_heap.heap};

aligned_heap::~aligned_heap() = default;

void* aligned_heap::allocate(std::size_t bytes) { return os::c_library_allocate(bytes, alignment); }

void aligned_heap::release(void* block) { os::c_library_release(block); }

// With the cache off every block comes from the C library, as asked. With it
// on, large blocks are kept ones or mapped ones. Any request that fails hands
// every kept block back and is tried once more, so out-of-memory is reported
// only with the cache empty.
void* system_aligned_heap::allocate(std::size_t bytes) {
    if (cache_budget() == 0) return os::c_library_allocate(bytes, alignment);
    if (bytes >= detail::kCachedBlockMin) return large_block(bytes);
    void* const block = os::c_library_allocate(bytes, alignment);
    if (block != nullptr && !is_mapped(block)) return block;
    return small_block_again(bytes, block);
}

void system_aligned_heap::release(void* block) {
    if (block == nullptr) return;
    const std::size_t budget = cache_budget();
    if (budget == 0 || !is_mapped(block)) {
        os::c_library_release(block);
        return;
    }
    keep_mapped(block, budget);
}

aligned_heap* aligned_heap::set_instance(aligned_heap* heap) noexcept {
    return instance.exchange(heap, std::memory_order_acq_rel);
}

const char* bad_alloc_impl::what() const noexcept { return "vantor::bad_alloc: out of memory"; }

boost::exception_detail::clone_impl<bad_alloc_impl> bad_alloc() {
    return boost::exception_detail::clone_impl<bad_alloc_impl>(bad_alloc_impl());
}

}  // namespace vantor
