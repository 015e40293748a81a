// SPDX-License-Identifier: Apache-2.0
// The default heap's reuse of released large blocks, seen from outside: this
// program counts the C library's aligned allocations by defining
// posix_memalign itself (the foundation library's calls resolve to it), and
// looks at the blocks the heap hands out.
//
// CTest runs the program three times: with the variable
// VANTOR_HEAP_CACHE_BYTES set to a budget of 160M, set to 0, and unset (the
// last with SIMULATION_BASE_TEST_HEAP_CACHE=default to say so). Run in any
// other way (or under valgrind, which replaces the C library's allocation
// functions), the tests that depend on the setting are skipped.
//
// Blocks of 39 MiB lie above every threshold at which the C library would
// keep them in its own heap, so their fate does not depend on what ran before.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "vantor/aligned_heap.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SIMULATION_BASE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SIMULATION_BASE_TEST_SANITIZED 1
#endif
#endif
#if defined(__has_include)
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define SIMULATION_BASE_TEST_HAVE_VALGRIND_H 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SIMULATION_BASE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIMULATION_BASE_TEST_ASAN 1
#endif
#endif

namespace {

// Requests of at least this size that reached the C library, and all of them.
constexpr std::size_t kCountedMin = std::size_t{32} << 10;
std::atomic<std::size_t> largeCalls{0};
std::atomic<std::size_t> allCalls{0};

}  // namespace

// Counts, then takes the block from memalign, which gives the same blocks.
// Visible to the dynamic linker whatever the default visibility of the build.
extern "C" __attribute__((visibility("default"))) int posix_memalign(void** out,
                                                                     std::size_t alignment,
                                                                     std::size_t bytes) noexcept {
    if (bytes >= kCountedMin) largeCalls.fetch_add(1, std::memory_order_relaxed);
    allCalls.fetch_add(1, std::memory_order_relaxed);
    void* const block = memalign(alignment, bytes);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

namespace {

using simulation_base::FixedVector;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBig = 39 * kMiB;  // four fit in the 160 MiB budget, five do not

enum class Setting { unknown, on, off, byDefault };

Setting setting() {
    const char* budget = std::getenv("VANTOR_HEAP_CACHE_BYTES");
    const char* marker = std::getenv("SIMULATION_BASE_TEST_HEAP_CACHE");
    if (budget != nullptr && std::strcmp(budget, "160M") == 0) return Setting::on;
    if (budget != nullptr && std::strcmp(budget, "0") == 0) return Setting::off;
    if (budget == nullptr && marker != nullptr && std::strcmp(marker, "default") == 0) {
        return Setting::byDefault;
    }
    return Setting::unknown;
}

// Whether released large blocks are expected to be kept in this run.
bool cacheExpected() {
#if defined(SIMULATION_BASE_TEST_SANITIZED)
    constexpr bool kOnByDefault = false;
#else
    constexpr bool kOnByDefault = true;
#endif
    const Setting now = setting();
    return now == Setting::on || (now == Setting::byDefault && kOnByDefault);
}

// valgrind replaces the C library's allocation functions, this program's
// counting one included.
bool underValgrind() {
#if defined(SIMULATION_BASE_TEST_HAVE_VALGRIND_H)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

#define REQUIRE_KNOWN_SETTING()                                                                   \
    if (setting() == Setting::unknown) GTEST_SKIP() << "run through ctest, which sets the cache"; \
    if (underValgrind()) GTEST_SKIP() << "cannot count the C library's calls under valgrind"

vantor::aligned_heap& heap() { return *vantor::aligned_heap::get_instance(); }

// A request no C library can meet: the heap hands back every kept block
// before it answers null, which leaves the cache empty.
void emptyTheCache() { ASSERT_EQ(heap().allocate(SIZE_MAX / 2), nullptr); }

class DefaultHeap : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_KNOWN_SETTING();
        emptyTheCache();
        largeCalls = 0;
    }
};

TEST_F(DefaultHeap, ReleasedLargeBlockIsHandedOutAgain) {
    void* const first = heap().allocate(kBig);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0x5a, 4096);
    heap().release(first);
    EXPECT_EQ(largeCalls.load(), 1u);

    // A request of the same size, and one somewhat smaller.
    for (const std::size_t bytes : {kBig, kBig - kMiB}) {
        SCOPED_TRACE(bytes);
        largeCalls = 0;
        void* const again = heap().allocate(bytes);
        ASSERT_NE(again, nullptr);
        if (cacheExpected()) {
            EXPECT_EQ(again, first);
            EXPECT_EQ(largeCalls.load(), 0u);
        } else {
            EXPECT_EQ(largeCalls.load(), 1u);
        }
        heap().release(again);
    }
}

// The solver's pattern: three temporaries per step, a kernel into each.
// With the cache only the first step asks the C library.
TEST_F(DefaultHeap, StepAfterStepReusesTheTemporaries) {
    constexpr int kSteps = 5;
    constexpr std::size_t n = 100000;  // 800 kB a vector
    const FixedVector<double> x(n, 1.0);
    largeCalls = 0;
    for (int step = 0; step < kSteps; ++step) {
        FixedVector<double> a(n, 0.0);
        FixedVector<double> b(n, 1.0);
        FixedVector<double> c(n, 2.0);
        simulation_base::dvaxpy(0.5, x, a);
        simulation_base::dvaxpy(0.5, x, b);
        simulation_base::dvaxpy(0.5, x, c);
        // Reused blocks hold what the constructor wrote, nothing older.
        ASSERT_EQ(a[0], 0.5);
        ASSERT_EQ(b[n - 1], 1.5);
        ASSERT_EQ(c[n / 2], 2.5);
    }
    EXPECT_EQ(largeCalls.load(), cacheExpected() ? 3u : 3u * kSteps);
}

TEST_F(DefaultHeap, SmallBlocksAlwaysComeFromTheCLibrary) {
    // Just below the size the cache takes, released and asked for again.
    constexpr std::size_t kSmall = 32 * 1024 - 1;
    constexpr std::size_t kRequests = 10;
    const std::size_t before = allCalls.load();
    for (std::size_t i = 0; i < kRequests; ++i) heap().release(heap().allocate(kSmall));
    EXPECT_EQ(allCalls.load() - before, kRequests);
}

TEST_F(DefaultHeap, BudgetBoundsWhatIsKept) {
    if (setting() != Setting::on) GTEST_SKIP() << "needs the 160 MiB budget";
    constexpr int kBlocks = 6;
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) blocks.push_back(heap().allocate(kBig));
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        heap().release(block);
    }
    largeCalls = 0;
    for (void*& block : blocks) block = heap().allocate(kBig);
    // Four blocks of 39 MiB fit in 160 MiB: the last four released.
    EXPECT_EQ(largeCalls.load(), static_cast<std::size_t>(kBlocks - 4));
    for (void* block : blocks) heap().release(block);
}

TEST_F(DefaultHeap, DisabledOrUnderACheckerNothingIsKept) {
    if (cacheExpected()) GTEST_SKIP() << "the cache is on in this run";
    void* const block = heap().allocate(kBig);
    heap().release(block);
    largeCalls = 0;
    heap().release(heap().allocate(kBig));
    EXPECT_EQ(largeCalls.load(), 1u);
}

// Memory exhaustion under an address-space limit, in a child process: with
// the kept blocks handed back a request that only fits without them
// succeeds, and one that fits in no case is the out-of-memory exception.
// Sanitizer runtimes reserve far more address space than any limit allows,
// so this runs in the plain builds only.
#if !defined(SIMULATION_BASE_TEST_SANITIZED)
std::size_t addressSpaceInUse() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) std::abort();
    std::fclose(statm);
    return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(DefaultHeap, ExhaustionIsReportedOnlyWithTheKeptBlocksHandedBack) {
    if (setting() != Setting::on) GTEST_SKIP() << "needs the 160 MiB budget";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Four blocks of 39 MiB kept, 100 MiB of address space to spare.
        void* blocks[4];
        for (void*& block : blocks) block = heap().allocate(kBig);
        for (void* block : blocks) heap().release(block);
        const rlimit limit{addressSpaceInUse() + 100 * kMiB, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
        // Some environments accept the limit and do not enforce it (qemu-user
        // does so): a mapping far beyond it tells.
        void* const probe = mmap(nullptr, 1024 * kMiB, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe != MAP_FAILED) _exit(20);
        void* const large = heap().allocate(200 * kMiB);  // fits once 156 MiB are back
        if (large == nullptr) _exit(11);
        heap().release(large);
        bool outOfMemory = false;
        try {
            FixedVector<double> v(400 * kMiB / sizeof(double), 0.0);
        } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
            outOfMemory = true;
        }
        if (!outOfMemory) _exit(12);
        largeCalls = 0;
        heap().release(heap().allocate(kBig));  // nothing left to reuse
        _exit(largeCalls.load() == 1 ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 20) GTEST_SKIP() << "the address-space limit is not enforced here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: setrlimit, 11: kept blocks not handed back, "
                                         "12: no out-of-memory exception, 13: cache not empty";
}
#endif

// Threads allocate, fill, check and release large blocks of a few sizes at
// once; every block holds only what its thread wrote. Under ThreadSanitizer
// this checks the heap's cache (on in the "on" run).
TEST_F(DefaultHeap, ThreadsShareTheCache) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t n = 8192 + 4096 * static_cast<std::size_t>((t + round) % 5);
                const auto value = static_cast<double>(t * 1000 + round);
                FixedVector<double> v(n, value);
                FixedVector<double> w(v);
                if (v[0] != value || w[n - 1] != value) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A read after a vector is gone is still reported under AddressSanitizer:
// as a use after free with the cache off, as a use of poisoned memory with
// it on.
#if defined(SIMULATION_BASE_TEST_ASAN)
TEST(DefaultHeapDeathTest, UseAfterReleaseIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            const double* data = nullptr;
            {
                const FixedVector<double> v(kBig / sizeof(double), 1.0);
                data = v.data();
            }
            const volatile double* const dangling = data;
            std::printf("%f\n", dangling[16]);
        },
        "use-after-(free|poison)");
}
#endif

}  // namespace
