// SPDX-License-Identifier: Apache-2.0
#include "test_heap.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#include "checkers.hpp"
#if defined(SIMULATION_BASE_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define SIMULATION_BASE_TEST_HEAP_VALGRIND 1
#endif

namespace simulation_base::testing {
namespace {

/// The guard: kGuardBytes / 8 copies of one double, a small negative
/// number that is smaller for every block handed out after it (up to 2^40
/// blocks). It is not a
/// value a kernel's result keeps: the absolute value, the reciprocal, a
/// quotient, a power or an axpy step change it, and dvmax writing past the
/// end of y takes the guard of an older x, which is larger. An index written
/// past the end of an integer vector is not it either.
double guardWord(std::uint64_t serial) {
    // A mantissa full of ones and zeros, so that hardly any byte of a value
    // written over it matches by chance.
    return -(0x1.9E3779B97F4A7p-8 +
             static_cast<double>(serial % (std::uint64_t{1} << 40)) * 0x1p-48);
}

void fillGuard(unsigned char* guard, std::uint64_t serial) {
    const double word = guardWord(serial);
    for (std::size_t at = 0; at < TestHeap::kGuardBytes; at += sizeof word) {
        std::memcpy(guard + at, &word, sizeof word);
    }
}

unsigned char* guardOf(void* block, std::size_t bytes) {
    return static_cast<unsigned char*>(block) + bytes;
}

/// Marks the guard inaccessible, or accessible again, where a memory checker
/// is present, so that the checker reports an access to it as it happens.
void setGuardAccess(unsigned char* guard, bool accessible) {
#if defined(SIMULATION_BASE_TEST_ASAN)
    if (accessible) {
        ASAN_UNPOISON_MEMORY_REGION(guard, TestHeap::kGuardBytes);
    } else {
        ASAN_POISON_MEMORY_REGION(guard, TestHeap::kGuardBytes);
    }
#endif
#if defined(SIMULATION_BASE_TEST_HEAP_VALGRIND)
    if (accessible) {
        VALGRIND_MAKE_MEM_DEFINED(guard, TestHeap::kGuardBytes);
    } else {
        VALGRIND_MAKE_MEM_NOACCESS(guard, TestHeap::kGuardBytes);
    }
#endif
    static_cast<void>(guard);
    static_cast<void>(accessible);
}

/// Fills the guard, then hides it from the program where a checker can.
void armGuard(void* block, std::size_t bytes, std::uint64_t serial) {
    unsigned char* const guard = guardOf(block, bytes);
    fillGuard(guard, serial);
    setGuardAccess(guard, false);
}

/// Makes the guard readable again and fails the running test if any byte
/// of it changed.
void checkGuard(void* block, std::size_t bytes, std::uint64_t serial) {
    unsigned char* const guard = guardOf(block, bytes);
    setGuardAccess(guard, true);
    unsigned char expected[TestHeap::kGuardBytes];
    fillGuard(expected, serial);
    std::size_t changed = 0;
    std::size_t first = TestHeap::kGuardBytes;
    for (std::size_t i = 0; i < TestHeap::kGuardBytes; ++i) {
        if (guard[i] == expected[i]) continue;
        ++changed;
        if (first == TestHeap::kGuardBytes) first = i;
    }
    if (changed != 0) {
        ADD_FAILURE() << "heap block " << block << " of " << bytes
                      << " bytes was written past its end: " << changed << " of the "
                      << TestHeap::kGuardBytes
                      << " guard bytes after it changed, the first at byte " << bytes + first
                      << " of the block";
    }
}

/// Numbers the guarded blocks of every test heap in the order handed out.
std::atomic<std::uint64_t> nextSerial{0};

}  // namespace

TestHeap::TestHeap() : previous_(vantor::aligned_heap::set_instance(this)) {}

// Blocks that outlive the heap go back to the previous heap unchecked, so
// their guards are checked now.
TestHeap::~TestHeap() {
    vantor::aligned_heap::set_instance(previous_);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [block, guarded] : live_) checkGuard(block, guarded.bytes, guarded.serial);
}

void* TestHeap::allocate(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++requestsSinceArm_;
    const bool refuse = failAll_ || requestsSinceArm_ == failAt_;
    // A request too large for a guard is refused here: no heap could supply
    // it, and forwarding it would need bytes + kGuardBytes to wrap.
    const bool fits = bytes <= std::numeric_limits<std::size_t>::max() - kGuardBytes;
    void* block = refuse || !fits ? nullptr : previous_->allocate(bytes + kGuardBytes);
    if (block != nullptr) {
        const std::uint64_t serial = nextSerial.fetch_add(1);
        armGuard(block, bytes, serial);
        live_.emplace(block, Guarded{bytes, serial});
        released_.erase(block);
    }
    events_.push_back({HeapEvent::Kind::request, bytes, block});
    return block;
}

void TestHeap::release(void* block) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({HeapEvent::Kind::release, 0, block});
    const auto live = live_.find(block);
    if (live != live_.end()) {
        checkGuard(block, live->second.bytes, live->second.serial);
        live_.erase(live);
    } else if (block == nullptr || released_.count(block) != 0) {
        ++badReleases_;  // never handed out by us, or released twice: do not forward
        return;
    }
    released_.insert(block);
    previous_->release(block);
}

void TestHeap::failRequest(std::size_t k) {
    std::lock_guard<std::mutex> lock(mutex_);
    requestsSinceArm_ = 0;
    failAt_ = k;
}

void TestHeap::failAll(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    failAll_ = on;
}

void TestHeap::clearEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
}

std::vector<HeapEvent> TestHeap::events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::size_t> TestHeap::requestSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::size_t> sizes;
    for (const HeapEvent& e : events_) {
        if (e.kind == HeapEvent::Kind::request) sizes.push_back(e.bytes);
    }
    return sizes;
}

std::size_t TestHeap::requestCount() const { return requestSizes().size(); }

std::size_t TestHeap::releaseCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t count = 0;
    for (const HeapEvent& e : events_) count += e.kind == HeapEvent::Kind::release ? 1 : 0;
    return count;
}

std::size_t TestHeap::outstanding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
}

std::size_t TestHeap::badReleases() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return badReleases_;
}

}  // namespace simulation_base::testing
