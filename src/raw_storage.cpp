// SPDX-License-Identifier: Apache-2.0
// FixedVector's raw storage: blocks obtained without a pass over them, and
// the fill that gives every element the bytes of one value. Compiled here, at
// the library's flags, so that a vector built or filled in a caller's
// translation unit runs at memory speed whatever flags the caller compiled
// with.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "simulation_base/fixed_vector.hpp"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

namespace simulation_base::detail {

namespace {

// One cache line of the pattern, written with plain stores of the baseline
// vector width.
constexpr std::size_t kChunk = 64;

#if defined(__x86_64__)
// From this many bytes on, the C library's memset uses the CPU's string
// store (rep stosb) where the CPU marks it fast; the same microcode stores
// 2-, 4- and 8-byte patterns, so a pattern fill above this size runs as fast
// as memset does. Below it, the chunk loop is faster: the string store has a
// start-up cost of some tens of cycles.
constexpr std::size_t kStringStoreMin = 2048;

// Whether the CPU marks its string stores fast (ERMS, CPUID leaf 7, EBX bit 9).
bool hasFastStringStores() noexcept {
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    return ((ebx >> 9) & 1U) != 0;
}

// `count` copies of the 2-, 4- or 8-byte pattern at `block`.
void stringStore(void* block, std::uint64_t pattern, std::size_t size, std::size_t count) noexcept {
    if (size == 8) {
        asm volatile("rep stosq" : "+D"(block), "+c"(count) : "a"(pattern) : "memory");
    } else if (size == 4) {
        asm volatile("rep stosl" : "+D"(block), "+c"(count) : "a"(pattern) : "memory");
    } else {
        asm volatile("rep stosw" : "+D"(block), "+c"(count) : "a"(pattern) : "memory");
    }
}
#endif

// Whether all `size` bytes at `value` are the same byte: then the fill is a
// memset of that byte (all-zero values, 0.0 among them, are the common case).
bool oneByteRepeated(const unsigned char* value, std::size_t size) noexcept {
    for (std::size_t i = 1; i < size; ++i) {
        if (value[i] != value[0]) return false;
    }
    return true;
}

// `bytes` bytes at `out` from the repeating 64-byte `chunk`, whose period
// divides 64: whole chunks, then the start of one.
void chunkStore(unsigned char* out, const unsigned char* chunk, std::size_t bytes) noexcept {
    std::size_t done = 0;
    for (; done + kChunk <= bytes; done += kChunk) std::memcpy(out + done, chunk, kChunk);
    std::memcpy(out + done, chunk, bytes - done);
}

// Any other element size: the first element, then the filled part copied
// onto the rest, doubling each time.
void doublingStore(unsigned char* out, const unsigned char* value, std::size_t size,
                   std::size_t bytes) noexcept {
    std::memcpy(out, value, size);
    std::size_t done = size;
    while (done < bytes) {
        const std::size_t step = done < bytes - done ? done : bytes - done;
        std::memcpy(out + done, out, step);
        done += step;
    }
}

}  // namespace

Storage<double> uninitializedStorage(std::size_t count, const double*) {
    return uninitializedStorageInline<double>(count);
}
Storage<std::int64_t> uninitializedStorage(std::size_t count, const std::int64_t*) {
    return uninitializedStorageInline<std::int64_t>(count);
}
Storage<std::int16_t> uninitializedStorage(std::size_t count, const std::int16_t*) {
    return uninitializedStorageInline<std::int16_t>(count);
}

// The local takes the block and its destructor releases it.
void releaseStorage(Storage<double>& storage) noexcept { Storage<double>().swap(storage); }
void releaseStorage(Storage<std::int64_t>& storage) noexcept {
    Storage<std::int64_t>().swap(storage);
}
void releaseStorage(Storage<std::int16_t>& storage) noexcept {
    Storage<std::int16_t>().swap(storage);
}

void fillStorage(void* block, const void* value, std::size_t size, std::size_t count) noexcept {
    if (count == 0) return;
    const auto* const pattern = static_cast<const unsigned char*>(value);
    auto* const out = static_cast<unsigned char*>(block);
    const std::size_t bytes = size * count;  // the block's size: it cannot overflow
    if (oneByteRepeated(pattern, size)) {
        std::memset(out, pattern[0], bytes);
        return;
    }
    if (kChunk % size != 0) {
        doublingStore(out, pattern, size, bytes);
        return;
    }
#if defined(__x86_64__)
    static const bool fastStrings = hasFastStringStores();
    if ((size == 2 || size == 4 || size == 8) && bytes >= kStringStoreMin && fastStrings) {
        std::uint64_t word = 0;
        std::memcpy(&word, pattern, size);
        stringStore(out, word, size, count);
        return;
    }
#endif
    unsigned char chunk[kChunk];
    for (std::size_t i = 0; i < kChunk; i += size) std::memcpy(chunk + i, pattern, size);
    chunkStore(out, chunk, bytes);
}

}  // namespace simulation_base::detail
