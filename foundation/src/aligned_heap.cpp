// SPDX-License-Identifier: Apache-2.0
#include "vantor/aligned_heap.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "block_cache.hpp"

// Memory checkers: under them the cache is off unless the environment turns
// it on, so that a use after release is reported as such.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_HEAP_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_HEAP_UNDER_ASAN 1
#endif
#endif
#if defined(VANTOR_HEAP_UNDER_ASAN) || defined(__SANITIZE_THREAD__)
#define VANTOR_HEAP_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VANTOR_HEAP_UNDER_SANITIZER 1
#endif
#endif
#if defined(VANTOR_HEAP_UNDER_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VANTOR_HEAP_HAVE_VALGRIND_H 1
#endif
#endif

namespace vantor {
namespace {

// Requests and releases of large blocks go through a cache of recently
// released blocks: the C library hands large freed blocks back to the system
// (unmapped, or trimmed from the top of its heap), so a program that builds
// and drops large vectors step after step would fault every page in again.
// Small blocks go straight to the C library, which keeps them well itself.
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

constexpr std::size_t kBudgetUnread = SIZE_MAX;
std::atomic<std::size_t> cache_budget_bytes{kBudgetUnread};

bool under_memory_checker() noexcept {
#if defined(VANTOR_HEAP_UNDER_SANITIZER)
    return true;
#elif defined(VANTOR_HEAP_HAVE_VALGRIND_H)
    return RUNNING_ON_VALGRIND != 0;
#else
    // Without the header: valgrind preloads its own helpers into the program.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
#endif
}

// The budget, read from VANTOR_HEAP_CACHE_BYTES on first use and kept. Two
// threads that both find it unread compute the same value.
std::size_t cache_budget() noexcept {
    std::size_t budget = cache_budget_bytes.load(std::memory_order_relaxed);
    if (budget != kBudgetUnread) return budget;
    const std::size_t fallback = under_memory_checker() ? 0 : detail::kDefaultCacheBudget;
    budget = detail::parse_cache_budget(std::getenv("VANTOR_HEAP_CACHE_BYTES"), fallback);
    cache_budget_bytes.store(budget, std::memory_order_relaxed);
    return budget;
}

// Under AddressSanitizer with the cache turned on, kept blocks are poisoned
// and a block handed out again is opened only up to the size asked for, so a
// use after release and an overrun are still reported.
void mark_kept(void* block, std::size_t size) noexcept {
#if defined(VANTOR_HEAP_UNDER_ASAN)
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void mark_reused(void* block, std::size_t bytes) noexcept {
#if defined(VANTOR_HEAP_UNDER_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#else
    (void)block;
    (void)bytes;
#endif
}

void free_all(void* const* blocks, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) std::free(blocks[i]);
}

// posix_memalign takes any size (aligned_alloc wants a multiple of the
// alignment), so a block is exactly as large as asked for and a memory
// checker sees an overrun of one byte. The C library does its own locking.
void* c_library_block(std::size_t bytes) noexcept {
    void* block = nullptr;
    const int failed = posix_memalign(&block, aligned_heap::alignment, bytes == 0 ? 1 : bytes);
    return failed == 0 ? block : nullptr;
}

}  // namespace

std::atomic<aligned_heap*> aligned_heap::instance{&default_heap.heap};

aligned_heap::~aligned_heap() = default;

void* aligned_heap::allocate(std::size_t bytes) { return c_library_block(bytes); }

void aligned_heap::release(void* block) { std::free(block); }

// A kept block of a fitting size if there is one, else the C library's; when
// the C library has none, every kept block goes back to it and it is asked
// once more, so out-of-memory is reported only with the cache empty.
void* system_aligned_heap::allocate(std::size_t bytes) {
    if (bytes < detail::kCachedBlockMin) return c_library_block(bytes);
    if (cache_budget() != 0) {
        std::size_t usable = 0;
        if (void* block = cache.take(bytes, usable)) {
            mark_reused(block, bytes);
            return block;
        }
    }
    if (void* block = c_library_block(bytes)) return block;
    void* kept[detail::block_cache::kSlots];
    const std::size_t count = cache.drain(kept);
    if (count == 0) return nullptr;
    free_all(kept, count);
    return c_library_block(bytes);
}

void system_aligned_heap::release(void* block) {
    if (block == nullptr) return;
    // With the cache off nothing asks the C library for the block's size.
    const std::size_t budget = cache_budget();
    const std::size_t size = budget == 0 ? 0 : malloc_usable_size(block);
    if (size < detail::kCachedBlockMin) {
        std::free(block);
        return;
    }
    mark_kept(block, size);
    void* handBack[detail::block_cache::kSlots + 1];
    const std::size_t count = cache.keep(block, size, budget, handBack);
    free_all(handBack, count);
}

aligned_heap* aligned_heap::set_instance(aligned_heap* heap) noexcept {
    return instance.exchange(heap, std::memory_order_acq_rel);
}

const char* bad_alloc_impl::what() const noexcept { return "vantor::bad_alloc: out of memory"; }

boost::exception_detail::clone_impl<bad_alloc_impl> bad_alloc() {
    return boost::exception_detail::clone_impl<bad_alloc_impl>(bad_alloc_impl());
}

}  // namespace vantor
