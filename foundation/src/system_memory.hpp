// SPDX-License-Identifier: Apache-2.0
/// Internal to the foundation library: every call the default heap makes to
/// the operating system and the C library, one implementation for POSIX
/// systems and one for Windows. Nothing else in the library names them.
#ifndef VANTOR_SRC_SYSTEM_MEMORY_HPP
#define VANTOR_SRC_SYSTEM_MEMORY_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <malloc.h>
#include <windows.h>
#else
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace vantor::detail::system_memory {

/// The smallest page of every supported system: a mapping starts on a
/// boundary of this many bytes, whatever the system's own page size.
constexpr std::size_t kPageGranule = 4096;

/// A block of exactly `bytes` bytes (1 for 0) on a boundary of `alignment`
/// bytes from the C library, or nullptr. The exact size lets a memory
/// checker that replaces the C library's allocation report an overrun of a
/// single byte. Thread-safe: the C library does its own locking.
inline void* c_library_allocate(std::size_t bytes, std::size_t alignment) noexcept {
    // No block can be that large; and some aligned allocations add their
    // bookkeeping to the size unchecked, so that it wraps to a small block.
    if (bytes > SIZE_MAX / 2) return nullptr;
    const std::size_t size = bytes == 0 ? 1 : bytes;
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    // posix_memalign takes any size (aligned_alloc wants a multiple of the
    // alignment, and some checkers stop the program otherwise).
    void* block = nullptr;
    return posix_memalign(&block, alignment, size) == 0 ? block : nullptr;
#endif
}

/// Gives back a block of c_library_allocate. A null block is ignored.
inline void c_library_release(void* block) noexcept {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

/// Asks the C library to give back to the system the whole free pages it
/// holds anywhere in its heap, not only at the top. Only glibc has such a
/// call; elsewhere the C library gives large free ranges back itself, or
/// keeps them, and this does nothing. Its cost grows with the free blocks
/// the C library holds, so the heap calls it rarely.
inline void c_library_trim() noexcept {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

/// `bytes` bytes of fresh, zero-filled pages straight from the operating
/// system, starting on a kPageGranule boundary; or nullptr (also when `bytes`
/// is so large that no mapping can have it). Releasing them with unmap
/// returns the pages to the system at once: they never sit in, nor pin, the
/// C library's heap.
inline void* map(std::size_t bytes) noexcept {
    if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
#if defined(_WIN32)
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
    void* const pages =
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
#endif
}

/// Returns the pages of a mapping of `bytes` bytes that map() gave, or part
/// of one; false when the system refuses (Linux does when unmapping would
/// split a mapping beyond the process's limit of mappings).
inline bool unmap(void* pages, std::size_t bytes) noexcept {
#if defined(_WIN32)
    (void)bytes;
    return VirtualFree(pages, 0, MEM_RELEASE) != 0;
#else
    return munmap(pages, bytes) == 0;
#endif
}

/// Gives the pages of `bytes` bytes from `pages`, part of a mapping that
/// stays, back to the system: they read as zero (POSIX: unspecified on some
/// systems) when next touched. For a mapping that could not be unmapped.
inline void discard(void* pages, std::size_t bytes) noexcept {
#if defined(_WIN32)
    VirtualAlloc(pages, bytes, MEM_RESET, PAGE_READWRITE);
#elif defined(MADV_DONTNEED)
    madvise(pages, bytes, MADV_DONTNEED);
#else
    posix_madvise(pages, bytes, POSIX_MADV_DONTNEED);
#endif
}

/// The system's limit of mappings per process, or 0 where it states none.
/// Reads no more than a short file and allocates nothing.
inline std::size_t mapping_limit() noexcept {
#if defined(__linux__)
    const int file = open("/proc/sys/vm/max_map_count", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[32];
    const ssize_t length = read(file, text, sizeof text);
    close(file);
    std::size_t limit = 0;
    for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (limit > SIZE_MAX / 10 - 1) return 0;
        limit = limit * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    return limit;
#else
    return 0;
#endif
}

/// Writes `message` and a line break to the standard error stream without
/// allocating and stops the process abnormally, as the C library does on a
/// corrupted heap.
[[noreturn]] inline void stop_process(const char* message) noexcept {
#if defined(_WIN32)
    std::fputs(message, stderr);
    std::fputs("\n", stderr);
    std::fflush(stderr);
#else
    const std::size_t length = std::strlen(message);
    if (write(STDERR_FILENO, message, length) >= 0) {
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, "\n", 1);
    }
#endif
    std::abort();
}

/// Runs `prepare` in the thread that forks, before the fork, and `parent`
/// and `child` after it in the two processes. Windows has no fork: nothing
/// to do there. Returns false when the handlers could not be installed.
inline bool on_fork(void (*prepare)(), void (*parent)(), void (*child)()) noexcept {
#if defined(_WIN32)
    (void)prepare;
    (void)parent;
    (void)child;
    return true;
#else
    return pthread_atfork(prepare, parent, child) == 0;
#endif
}

}  // namespace vantor::detail::system_memory

#endif  // VANTOR_SRC_SYSTEM_MEMORY_HPP
