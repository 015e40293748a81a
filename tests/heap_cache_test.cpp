// SPDX-License-Identifier: Apache-2.0
// The policy of the default heap's store of released large blocks, on an
// instance of its own: which kept block a request gets, what the budget and
// the slot count let stay, how the budget is read from its variable, and
// how a block from the C library is kept from looking like a mapped one.
// The blocks here are plain addresses that nothing dereferences; the test of
// the real heap is default_heap_test.cpp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "block_cache.hpp"
#include "block_placement.hpp"

namespace {

using vantor::detail::block_cache;
using vantor::detail::parse_cache_budget;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// Distinct fake block addresses.
// Never dereferenced; only compared. NOLINTNEXTLINE(performance-no-int-to-ptr)
void* fakeBlock(std::uintptr_t k) { return reinterpret_cast<void*>((k + 1) * 4096); }

// Keeps `block` and expects nothing handed back.
void keepAll(block_cache& cache, std::size_t budget,
             const std::vector<std::pair<void*, std::size_t>>& blocks) {
    void* out[block_cache::kSlots + 1];
    for (const auto& [block, size] : blocks) {
        ASSERT_EQ(cache.keep(block, size, budget, out), 0u) << "size " << size;
    }
}

TEST(BlockCache, RequestGetsTheBestFitWithinAQuarterAbove) {
    // Kept: 1 MiB, 1.25 MiB, 4 MiB. Each row: a request and the block it gets.
    constexpr std::uintptr_t kNone = UINTPTR_MAX;
    struct Case {
        std::size_t bytes;
        std::uintptr_t expected;  // fake block number, or kNone
    };
    const Case cases[] = {
        {kMiB, 0},                   // exact size
        {kMiB - 1000, 0},            // a little smaller: the 1 MiB block
        {kMiB * 4 / 5 + 1, 0},       // 1 MiB is just within a quarter above
        {kMiB * 4 / 5 - 64, kNone},  // more than a quarter below every block
        {kMiB + 1, 1},               // too large for 1 MiB: the 1.25 MiB block
        {kMiB * 5 / 4, 1},
        {kMiB * 2, kNone},  // 4 MiB is twice as large
        {kMiB * 16 / 5 + 1, 2},
        {kMiB * 4, 2},
        {kMiB * 4 + 1, kNone},  // larger than every block
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("request of " + std::to_string(c.bytes) + " bytes");
        block_cache cache;
        keepAll(cache, 64 * kMiB,
                {{fakeBlock(0), kMiB}, {fakeBlock(1), kMiB * 5 / 4}, {fakeBlock(2), 4 * kMiB}});
        std::size_t usable = 0;
        void* const got = cache.take(c.bytes, usable);
        if (c.expected == kNone) {
            EXPECT_EQ(got, nullptr);
            EXPECT_EQ(cache.kept_blocks(), 3u);
        } else {
            EXPECT_EQ(got, fakeBlock(c.expected));
            EXPECT_GE(usable, c.bytes);
            EXPECT_EQ(cache.kept_blocks(), 2u);
            EXPECT_EQ(cache.kept_bytes(), kMiB * 25 / 4 - usable);
        }
    }
}

TEST(BlockCache, ABlockIsHandedOutOnce) {
    block_cache cache;
    keepAll(cache, 8 * kMiB, {{fakeBlock(0), kMiB}, {fakeBlock(1), kMiB}});
    std::size_t usable = 0;
    void* const first = cache.take(kMiB, usable);
    void* const second = cache.take(kMiB, usable);
    EXPECT_NE(first, nullptr);
    EXPECT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(cache.take(kMiB, usable), nullptr);
    EXPECT_EQ(cache.kept_bytes(), 0u);
}

TEST(BlockCache, BudgetEvictsTheOldestAndRefusesWhatCannotFit) {
    block_cache cache;
    const std::size_t budget = 3 * kMiB;
    keepAll(cache, budget, {{fakeBlock(0), kMiB}, {fakeBlock(1), kMiB}, {fakeBlock(2), kMiB}});

    // A fourth block pushes out the oldest one; a 2 MiB block the next two.
    void* out[block_cache::kSlots + 1];
    ASSERT_EQ(cache.keep(fakeBlock(3), kMiB, budget, out), 1u);
    EXPECT_EQ(out[0], fakeBlock(0));
    ASSERT_EQ(cache.keep(fakeBlock(4), 2 * kMiB, budget, out), 2u);
    EXPECT_EQ(out[0], fakeBlock(1));
    EXPECT_EQ(out[1], fakeBlock(2));
    EXPECT_EQ(cache.kept_bytes(), 3 * kMiB);

    // A block larger than the whole budget is handed straight back and
    // evicts nothing.
    ASSERT_EQ(cache.keep(fakeBlock(5), budget + 1, budget, out), 1u);
    EXPECT_EQ(out[0], fakeBlock(5));
    EXPECT_EQ(cache.kept_blocks(), 2u);

    // A budget of 0 keeps nothing.
    block_cache none;
    ASSERT_EQ(none.keep(fakeBlock(6), kMiB, 0, out), 1u);
    EXPECT_EQ(out[0], fakeBlock(6));
    EXPECT_EQ(none.kept_blocks(), 0u);
}

TEST(BlockCache, SlotsBoundTheBlockCountAndDrainEmptiesIt) {
    block_cache cache;
    const std::size_t budget = 1024 * kMiB;
    void* out[block_cache::kSlots + 1];
    for (std::uintptr_t k = 0; k < block_cache::kSlots; ++k) {
        ASSERT_EQ(cache.keep(fakeBlock(k), kMiB, budget, out), 0u);
    }
    ASSERT_EQ(cache.keep(fakeBlock(block_cache::kSlots), kMiB, budget, out), 1u);
    EXPECT_EQ(out[0], fakeBlock(0));
    EXPECT_EQ(cache.kept_blocks(), block_cache::kSlots);

    void* drained[block_cache::kSlots];
    ASSERT_EQ(cache.drain(drained), block_cache::kSlots);
    for (std::uintptr_t k = 0; k < block_cache::kSlots; ++k)
        EXPECT_EQ(drained[k], fakeBlock(k + 1));
    EXPECT_EQ(cache.kept_bytes(), 0u);
    EXPECT_EQ(cache.drain(drained), 0u);
}

// One block as large as the whole budget pushes out all 32 kept blocks at
// once, oldest first, and is kept alone.
TEST(BlockCache, ABlockOfTheWholeBudgetPushesOutEveryKeptBlock) {
    block_cache cache;
    const std::size_t budget = block_cache::kSlots * kMiB;
    void* out[block_cache::kSlots + 1];
    for (std::uintptr_t k = 0; k < block_cache::kSlots; ++k) {
        ASSERT_EQ(cache.keep(fakeBlock(k), kMiB, budget, out), 0u);
    }
    void* const whole = fakeBlock(block_cache::kSlots);
    ASSERT_EQ(cache.keep(whole, budget, budget, out), block_cache::kSlots);
    for (std::uintptr_t k = 0; k < block_cache::kSlots; ++k) EXPECT_EQ(out[k], fakeBlock(k));
    EXPECT_EQ(cache.kept_blocks(), 1u);
    EXPECT_EQ(cache.kept_bytes(), budget);
    std::size_t usable = 0;
    EXPECT_EQ(cache.take(budget, usable), whole);
}

// A second release of a kept block is refused and changes nothing; the same
// block after it was taken again is a new release.
TEST(BlockCache, ABlockKeptAlreadyIsRefused) {
    block_cache cache;
    void* out[block_cache::kSlots + 1];
    keepAll(cache, 8 * kMiB, {{fakeBlock(0), kMiB}, {fakeBlock(1), 2 * kMiB}});
    for (std::uintptr_t k : {0u, 1u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(cache.keep(fakeBlock(k), kMiB, 8 * kMiB, out), block_cache::kAlreadyKept);
        EXPECT_EQ(cache.kept_blocks(), 2u);
        EXPECT_EQ(cache.kept_bytes(), 3 * kMiB);
    }
    std::size_t usable = 0;
    ASSERT_EQ(cache.take(kMiB, usable), fakeBlock(0));
    EXPECT_EQ(cache.keep(fakeBlock(0), kMiB, 8 * kMiB, out), 0u);
}

// A block still kept when kDecayKeeps blocks have been kept after it goes
// back, though the budget and the slots have room; a block in use stays.
TEST(BlockCache, ABlockLeftUnusedGoesBack) {
    block_cache cache;
    const std::size_t budget = 64 * kMiB;
    void* out[block_cache::kSlots + 1];
    void* const idle = fakeBlock(0);
    void* const busy = fakeBlock(1);
    ASSERT_EQ(cache.keep(idle, 4 * kMiB, budget, out), 0u);
    std::size_t usable = 0;
    // Each step takes the busy block and keeps it again, as a solver's
    // temporary comes and goes: kDecayKeeps - 1 keeps after the idle block's.
    ASSERT_EQ(cache.keep(busy, kMiB, budget, out), 0u);
    for (std::uint64_t keeps = 2; keeps < block_cache::kDecayKeeps; ++keeps) {
        ASSERT_EQ(cache.take(kMiB, usable), busy);
        ASSERT_EQ(cache.keep(busy, kMiB, budget, out), 0u) << "keep " << keeps;
    }
    // The kDecayKeeps-th hands the idle block back.
    ASSERT_EQ(cache.take(kMiB, usable), busy);
    ASSERT_EQ(cache.keep(busy, kMiB, budget, out), 1u);
    EXPECT_EQ(out[0], idle);
    EXPECT_EQ(cache.kept_blocks(), 1u);
    EXPECT_EQ(cache.kept_bytes(), kMiB);
}

// A drain while another thread holds the lock waits for it and hands back
// every kept block: the heap drains before it reports exhaustion, and must
// not report it with blocks kept because the lock happened to be busy.
TEST(BlockCache, DrainWaitsForTheLockAndEmptiesTheCache) {
    block_cache cache;
    keepAll(cache, 8 * kMiB, {{fakeBlock(0), kMiB}, {fakeBlock(1), kMiB}, {fakeBlock(2), kMiB}});
    std::atomic<int> stage{0};
    std::thread holder([&] {
        cache.lock();
        stage.store(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stage.store(2);
        cache.unlock();
    });
    while (stage.load() == 0) std::this_thread::yield();
    void* drained[block_cache::kSlots];
    const std::size_t count = cache.drain(drained);
    EXPECT_EQ(stage.load(), 2) << "drained while the lock was held";
    holder.join();
    ASSERT_EQ(count, 3u);
    for (std::uintptr_t k = 0; k < 3; ++k) EXPECT_EQ(drained[k], fakeBlock(k));
    EXPECT_EQ(cache.kept_blocks(), 0u);
}

// A stand-in C library that hands out the fake blocks of a list in turn
// (nullptr past its end) and records what comes back, for the heap's way of
// refusing blocks placed where its mapped blocks start.
struct ScriptedCLibrary {
    std::vector<void*> blocks;
    std::size_t next = 0;
    std::vector<void*> released;
    std::vector<std::size_t> releasedBeforeRequest;  // releases seen at each request
    int elsewhere = 0;

    void* placedBlock() {
        const auto allocate = [this] {
            releasedBeforeRequest.push_back(released.size());
            return next < blocks.size() ? blocks[next++] : nullptr;
        };
        return vantor::detail::well_placed_block(
            allocate(), allocate,
            [](void* block) { return reinterpret_cast<std::uintptr_t>(block) % 4096 == 64; },
            [this](void* block) { released.push_back(block); },
            [this] {
                ++elsewhere;
                return fakeBlock(999);
            });
    }
};

void* wellPlaced(std::uintptr_t k) { return reinterpret_cast<void*>((k + 1) * 4096 + 128); }
void* misplaced(std::uintptr_t k) { return reinterpret_cast<void*>((k + 1) * 4096 + 64); }

TEST(BlockPlacement, MisplacedBlocksAreHeldWhileTheNextIsAskedForThenGivenBack) {
    constexpr int kMax = vantor::detail::kMaxMisplacedBlocks;
    struct Case {
        const char* name;
        int misplacedFirst;  // misplaced blocks before the last one
        bool lastWellPlaced;
        bool lastNull;
    };
    const Case cases[] = {
        {"well placed at once", 0, true, false},
        {"one misplaced", 1, true, false},
        {"as many misplaced as are held", kMax, true, false},
        {"one more misplaced: the request goes elsewhere", kMax, false, false},
        {"exhausted after a misplaced one", 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedCLibrary library;
        for (int i = 0; i < c.misplacedFirst; ++i)
            library.blocks.push_back(misplaced(static_cast<std::uintptr_t>(i)));
        if (!c.lastNull)
            library.blocks.push_back(c.lastWellPlaced ? wellPlaced(50) : misplaced(50));
        void* const got = library.placedBlock();
        if (c.lastNull) {
            EXPECT_EQ(got, nullptr);
        } else if (c.lastWellPlaced) {
            EXPECT_EQ(got, wellPlaced(50));
        } else {
            EXPECT_EQ(got, fakeBlock(999));
        }
        EXPECT_EQ(library.elsewhere, !c.lastWellPlaced && !c.lastNull ? 1 : 0);
        // No block went back before the last request, so none could come
        // back from it; afterwards every misplaced block has.
        for (std::size_t seen : library.releasedBeforeRequest) EXPECT_EQ(seen, 0u);
        std::vector<void*> expected;
        for (int i = 0; i < c.misplacedFirst; ++i)
            expected.push_back(misplaced(static_cast<std::uintptr_t>(i)));
        if (!c.lastWellPlaced && !c.lastNull) expected.push_back(misplaced(50));
        EXPECT_EQ(library.released, expected);
    }
}

TEST(BlockCache, BudgetTextIsParsedStrictly) {
    constexpr std::size_t kFallback = 12345;
    struct Case {
        const char* text;
        std::size_t expected;
    };
    const Case cases[] = {
        {nullptr, kFallback},
        {"", kFallback},
        {"0", 0},
        {"1048576", kMiB},
        {"007", 7},
        {"64M", 64 * kMiB},
        {"512K", std::size_t{512} << 10},
        {"2G", std::size_t{2} << 30},
        {"0G", 0},
        {"18446744073709551614", SIZE_MAX - 1},  // the largest value taken
        {"18446744073709551615", kFallback},     // SIZE_MAX: the value that means "unread"
        {"99999999999999999999", kFallback},     // beyond 64 bits
        {"17179869184G", kFallback},             // 2^64 bytes after the suffix
        {"-1", kFallback},
        {"+5", kFallback},
        {" 5", kFallback},
        {"5 ", kFallback},
        {"5m", kFallback},
        {"5KB", kFallback},
        {"5MM", kFallback},
        {"M", kFallback},
        {"0x10", kFallback},
        {"1e6", kFallback},
        {"off", kFallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "unset" : std::string("\"") + c.text + "\"");
        EXPECT_EQ(parse_cache_budget(c.text, kFallback), c.expected);
    }
}

// Threads keep and take blocks of one shared store at once; every block
// comes back exactly once, to one thread. Under ThreadSanitizer this checks
// the store's lock.
TEST(BlockCache, ThreadsShareOneStore) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    block_cache cache;
    std::vector<std::atomic<int>> owners(std::size_t{kThreads} * 4);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread starts owning blocks 4t .. 4t + 3, all of 1 MiB.
            std::vector<std::uintptr_t> mine;
            for (int k = 0; k < 4; ++k) mine.push_back(static_cast<std::uintptr_t>(4 * t + k));
            void* out[block_cache::kSlots + 1];
            for (int round = 0; round < kRounds; ++round) {
                if (!mine.empty() && round % 2 == 0) {
                    const std::uintptr_t k = mine.back();
                    mine.pop_back();
                    owners[k].fetch_sub(1);
                    const std::size_t back = cache.keep(fakeBlock(k), kMiB, 8 * kMiB, out);
                    for (std::size_t i = 0; i < back; ++i) {
                        const auto b = reinterpret_cast<std::uintptr_t>(out[i]) / 4096 - 1;
                        if (owners[b].fetch_add(1) != -1) ++wrong;
                        mine.push_back(b);
                    }
                } else {
                    std::size_t usable = 0;
                    if (void* block = cache.take(kMiB, usable)) {
                        const auto b = reinterpret_cast<std::uintptr_t>(block) / 4096 - 1;
                        if (owners[b].fetch_add(1) != -1) ++wrong;
                        mine.push_back(b);
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Every block is owned by one thread or kept, never both.
    void* drained[block_cache::kSlots];
    const std::size_t kept = cache.drain(drained);
    for (std::size_t i = 0; i < kept; ++i) {
        const auto b = reinterpret_cast<std::uintptr_t>(drained[i]) / 4096 - 1;
        EXPECT_EQ(owners[b].fetch_add(1), -1) << "block " << b;
    }
    for (std::size_t b = 0; b < owners.size(); ++b) EXPECT_EQ(owners[b].load(), 0) << "block " << b;
}

}  // namespace
