// SPDX-License-Identifier: Apache-2.0
/// Internal to the foundation library: whether the running process is under
/// a memory or thread checker, whatever this library was built with, and
/// AddressSanitizer's manual poisoning when it is there.
///
/// A program built with -fsanitize=address (thread, memory) against this
/// library as installed brings the checker's runtime along; its interface
/// functions are looked up here as weak symbols, which are null without it.
/// valgrind is seen through its client request where its header is present.
#ifndef VANTOR_SRC_MEMORY_CHECKERS_HPP
#define VANTOR_SRC_MEMORY_CHECKERS_HPP

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define VANTOR_HAVE_VALGRIND_H 1
#endif
#endif

// Weak references resolve to null where nothing defines them: ELF systems.
// The names are the checkers' own interface, reserved to their runtimes.
#if defined(__ELF__)
#define VANTOR_WEAK_CHECKER_LOOKUP 1
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void __asan_poison_memory_region(void const volatile* address, std::size_t size)
    __attribute__((weak));
void __asan_unpoison_memory_region(void const volatile* address, std::size_t size)
    __attribute__((weak));
void __tsan_acquire(void* address) __attribute__((weak));
void __msan_unpoison(const volatile void* address, std::size_t size) __attribute__((weak));
}
// NOLINTEND(bugprone-reserved-identifier)
#endif

namespace vantor::detail {

/// Whether AddressSanitizer's runtime is in the process.
inline bool address_checker_present() noexcept {
#if defined(VANTOR_WEAK_CHECKER_LOOKUP)
    return &__asan_poison_memory_region != nullptr && &__asan_unpoison_memory_region != nullptr;
#elif defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

/// Whether the process runs under AddressSanitizer, ThreadSanitizer,
/// MemorySanitizer or valgrind: the checkers that must see every block go
/// back to the C library to report a use after release or a race.
inline bool memory_checker_present() noexcept {
    if (address_checker_present()) return true;
#if defined(VANTOR_WEAK_CHECKER_LOOKUP)
    if (&__tsan_acquire != nullptr || &__msan_unpoison != nullptr) return true;
#elif defined(__SANITIZE_THREAD__)
    return true;
#endif
#if defined(VANTOR_HAVE_VALGRIND_H)
    if (RUNNING_ON_VALGRIND != 0) return true;
#endif
#if defined(__linux__)
    // valgrind also preloads its own helpers into the program: the sign that
    // a build without its header has, and one that every Linux build checks,
    // so that the check is tested wherever the suite runs.
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "vgpreload") != nullptr;
#else
    return false;
#endif
}

/// Marks `size` bytes from `address` as not to be touched (AddressSanitizer
/// reports any access as a use after poison), or as usable again. Without
/// AddressSanitizer they do nothing.
inline void poison(const void* address, std::size_t size) noexcept {
#if defined(VANTOR_WEAK_CHECKER_LOOKUP)
    if (&__asan_poison_memory_region != nullptr) __asan_poison_memory_region(address, size);
#else
    (void)address;
    (void)size;
#endif
}

inline void unpoison(const void* address, std::size_t size) noexcept {
#if defined(VANTOR_WEAK_CHECKER_LOOKUP)
    if (&__asan_unpoison_memory_region != nullptr) __asan_unpoison_memory_region(address, size);
#else
    (void)address;
    (void)size;
#endif
}

}  // namespace vantor::detail

#endif  // VANTOR_SRC_MEMORY_CHECKERS_HPP
