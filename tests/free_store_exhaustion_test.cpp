// SPDX-License-Identifier: Apache-2.0
// Rejections and length errors when the free store is exhausted. This
// program replaces the global operator new: while a FreeStoreRefused guard
// exists every request throws std::bad_alloc. Every error the library
// raises for its own reasons must still arrive as itself (a MessageException
// with its identifier, or std::length_error "vector<T> too long"), so that a
// caller can tell bad input from memory exhaustion; and building it must not
// ask the free store for anything. The aligned heap is not the free store and
// keeps working: the operands and copies the operations make come from it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>

#include "checkers.hpp"
#include "expectations.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

#if defined(_WIN32)
#include <malloc.h>  // _aligned_malloc, _aligned_free
#endif

namespace {

std::atomic<bool> refuseFreeStore{false};
std::atomic<std::size_t> refusedRequests{0};

void* obtain(std::size_t bytes) {
    if (refuseFreeStore.load()) {
        refusedRequests.fetch_add(1);
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(bytes == 0 ? 1 : bytes)) return block;
    throw std::bad_alloc();
}

void* obtainAligned(std::size_t bytes, std::align_val_t alignment) {
    if (refuseFreeStore.load()) {
        refusedRequests.fetch_add(1);
        throw std::bad_alloc();
    }
#if defined(_WIN32)
    if (void* block =
            _aligned_malloc(bytes == 0 ? 1 : bytes, static_cast<std::size_t>(alignment))) {
        return block;
    }
#else
    void* block = nullptr;
    if (posix_memalign(&block, static_cast<std::size_t>(alignment), bytes == 0 ? 1 : bytes) == 0) {
        return block;
    }
#endif
    throw std::bad_alloc();
}

/// Gives a block back to malloc. Kept out of line: where the compiler
/// inlined a replaced operator delete into its caller, it would see free()
/// of what operator new returned and warn of a mismatch.
__attribute__((noinline)) void giveBack(void* block) noexcept { std::free(block); }

/// Gives back a block of obtainAligned: Windows has a release of its own for
/// aligned blocks.
__attribute__((noinline)) void giveBackAligned(void* block) noexcept {
#if defined(_WIN32)
    _aligned_free(block);
#else
    std::free(block);
#endif
}

/// The free store refuses every request while this exists.
class FreeStoreRefused {
public:
    FreeStoreRefused() { refuseFreeStore.store(true); }
    ~FreeStoreRefused() { refuseFreeStore.store(false); }
    FreeStoreRefused(const FreeStoreRefused&) = delete;
    FreeStoreRefused& operator=(const FreeStoreRefused&) = delete;
};

}  // namespace

// The replacements, every form: a sanitizer's runtime defines each form
// itself, so none may be left to forward to another.
void* operator new(std::size_t bytes) { return obtain(bytes); }
void* operator new[](std::size_t bytes) { return obtain(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return obtainAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return obtainAligned(bytes, alignment);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return obtain(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, tag);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return obtainAligned(bytes, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
    return operator new(bytes, alignment, tag);
}
void operator delete(void* block) noexcept { giveBack(block); }
void operator delete[](void* block) noexcept { giveBack(block); }
void operator delete(void* block, std::size_t) noexcept { giveBack(block); }
void operator delete[](void* block, std::size_t) noexcept { giveBack(block); }
void operator delete(void* block, std::align_val_t) noexcept { giveBackAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { giveBackAligned(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    giveBackAligned(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    giveBackAligned(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { giveBack(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { giveBack(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    giveBackAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    giveBackAligned(block);
}

namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

/// Memcheck puts its own operator new in place of this program's, so the
/// free store cannot be refused under it.
class FreeStoreExhaustion : public ::testing::Test {
protected:
    void SetUp() override {
        if (simulation_base::testing::underValgrind())
            GTEST_SKIP() << "memcheck replaces operator new";
    }
};

/// Runs `operation` with the free store refused; the guard is gone again
/// before the exception reaches the caller's handler.
std::function<void()> refused(const std::function<void()>& operation) {
    return [&operation] {
        const FreeStoreRefused guard;
        operation();
    };
}

TEST_F(FreeStoreExhaustion, TheReplacementRefusesWhileTheGuardExists) {
    {
        const FreeStoreRefused guard;
        EXPECT_THROW(static_cast<void>(std::make_unique<int>(1)), std::bad_alloc);
        const std::unique_ptr<int> none(new (std::nothrow) int(1));
        EXPECT_EQ(none, nullptr);
    }
    const std::unique_ptr<int> block = std::make_unique<int>(1);
    EXPECT_EQ(*block, 1);
}

// Every place the library raises a rejection: the pattern constructor (one
// row per identifier), the union's dimension test, the three span
// identifiers from the vector and the pair constructors, and the size-error
// function directly and through a kernel.
TEST_F(FreeStoreExhaustion, EveryRejectionArrivesAsItsMessageException) {
    const FixedVector<double> one = doubles({1});
    const FixedVector<double> three = doubles({0, 1, 2});
    const FixedVector<double> two = doubles({0, 1});
    const FixedVector<double> turning = doubles({0, 2, 1, 3});
    const FixedVector<double> repeated = doubles({0, 1, 1});
    const SparsityPattern twoRows = makePattern(2, 2, {0, 1}, {0, 1, 2});
    const SparsityPattern threeRows = makePattern(3, 2, {}, {0, 0, 0});
    const SparsityPattern wide = makePattern(2, 3, {}, {0, 0, 0, 0});
    const auto pattern = [](std::uint64_t m, std::uint64_t n, const std::vector<std::int64_t>& ir,
                            const std::vector<std::int64_t>& jc) {
        return [=] { static_cast<void>(SparsityPattern(m, n, indices(ir), indices(jc))); };
    };
    const struct {
        const char* name;
        std::function<void()> operation;
        const char* identifier;
    } rows[] = {
        {"jc length", pattern(2, 2, {}, {0, 0}),
         id::kSparsityPatternColumnIndexVectorInconsistentLength},
        {"ir too long", pattern(2, 1, {0, 1, 0}, {0, 2}),
         id::kSparsityPatternRowIndexVectorTooLong},
        {"jc[0] not 0", pattern(2, 1, {}, {1, 1}),
         id::kSparsityPatternColumnIndexNotStartingWithZero},
        {"jc decreasing", pattern(2, 2, {0, 1}, {0, 2, 1}),
         id::kSparsityPatternColumnIndexDecreasingOrder},
        {"jc beyond ir", pattern(3, 1, {0}, {0, 2}), id::kSparsityPatternColumnIndexTooLarge},
        {"row out of range", pattern(3, 1, {3}, {0, 1}), id::kSparsityPatternRowIndexInvalid},
        {"rows not increasing", pattern(3, 1, {1, 1}, {0, 2}),
         id::kSparsityPatternRowIndexNotIncreasingOrder},
        {"union of other m", [&] { static_cast<void>(combine_patterns(twoRows, threeRows)); },
         id::kSparsityPatternInconsistentDimensions},
        {"identity union of a wide pattern", [&] { static_cast<void>(combine_pattern_eye(wide)); },
         id::kSparsityPatternInconsistentDimensions},
        {"span of one point", [&] { static_cast<void>(Tspan(one)); }, id::kTspanTimePointsTooFew},
        {"span with a repeated point", [&] { static_cast<void>(Tspan(repeated)); },
         id::kTspanTimePointsNotUnique},
        {"span that turns", [&] { static_cast<void>(Tspan(turning)); },
         id::kTspanTimePointsNotMonotonic},
        {"span of equal ends", [] { static_cast<void>(Tspan(1.0, 1.0)); },
         id::kTspanTimePointsNotUnique},
        {"span to zero", [] { static_cast<void>(Tspan(-0.0)); }, id::kTspanTimePointsNotUnique},
        {"size-error function", [] { simulation_base::throwInconsistentSizeException(); },
         id::kFixedVectorInconsistentSize},
        {"kernel operands of two lengths",
         [&] { static_cast<void>(simulation_base::dvdot(three, two)); },
         id::kFixedVectorInconsistentSize},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        refusedRequests.store(0);
        EXPECT_THROWS_MESSAGE(refused(row.operation)(), row.identifier);
        EXPECT_EQ(refusedRequests.load(), 0u) << "the free store was asked";
    }
}

// Every place the library raises the length error: a FixedVector count above
// max_size(), and the builders' element counts that do not fit in 64 bits.
TEST_F(FreeStoreExhaustion, EveryLengthErrorArrivesAsItself) {
    const struct {
        const char* name;
        std::function<void()> operation;
    } rows[] = {
        {"vector of SIZE_MAX doubles",
         [] {
             static_cast<void>(FixedVector<double>(std::numeric_limits<std::size_t>::max(), 0.0));
         }},
        {"vector of 2^63 16-bit elements",
         [] { static_cast<void>(FixedVector<std::int16_t>(std::size_t{1} << 63, 0)); }},
        {"zero pattern, n + 1 wraps",
         [] { static_cast<void>(simulation_base::zero_pattern(1, kU64Max)); }},
        {"full pattern, m * n beyond 64 bits",
         [] {
             static_cast<void>(
                 simulation_base::full_pattern(std::uint64_t{1} << 32, std::uint64_t{1} << 32));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        refusedRequests.store(0);
        EXPECT_THROWS_LENGTH_ERROR(refused(row.operation)());
        EXPECT_EQ(refusedRequests.load(), 0u) << "the free store was asked";
    }
}

}  // namespace
