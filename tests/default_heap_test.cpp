// SPDX-License-Identifier: Apache-2.0
// The default heap's reuse of released large blocks, seen from outside: this
// program counts the requests that reach the C library's aligned allocation
// and the system's mappings by defining posix_memalign and mmap itself (the
// foundation library's calls resolve to them), and looks at the blocks the
// heap hands out.
//
// CTest runs the program three times: with the variable
// VANTOR_HEAP_CACHE_BYTES set to a budget of 160M, set to 0, and unset (the
// last with SIMULATION_BASE_TEST_HEAP_CACHE=default to say so). Run in any
// other way (or under valgrind, which replaces the C library's allocation
// functions), the tests that depend on the setting are skipped. On Windows
// the library's calls go to the system's DLLs whatever this program defines,
// so the tests that count them are skipped there.
//
// Blocks of 39 MiB lie above every threshold at which the C library would
// keep them in its own heap, so their fate does not depend on what ran before.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "checkers.hpp"
#include "expectations.hpp"
#include "simulation_base/dense_kernels.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "vantor/aligned_heap.hpp"

namespace {

// Requests of at least this size that reached the C library or the system
// (mappings), and all requests of the C library.
constexpr std::size_t kCountedMin = std::size_t{32} << 10;
std::atomic<std::size_t> largeCalls{0};
std::atomic<std::size_t> allCalls{0};
// Mappings of at least kCountedMin bytes; the file descriptor of the last
// mapping; the size of the last request of the C library.
std::atomic<std::size_t> largeMaps{0};
std::atomic<int> lastMapFd{0};
std::atomic<std::size_t> lastRequestBytes{0};

}  // namespace

#if !defined(_WIN32)
// Counts, then takes the block from memalign, which gives the same blocks.
// Visible to the dynamic linker whatever the default visibility of the build.
extern "C" __attribute__((visibility("default"))) int posix_memalign(void** out,
                                                                     std::size_t alignment,
                                                                     std::size_t bytes) noexcept {
    if (bytes >= kCountedMin) largeCalls.fetch_add(1, std::memory_order_relaxed);
    allCalls.fetch_add(1, std::memory_order_relaxed);
    lastRequestBytes.store(bytes, std::memory_order_relaxed);
    void* const block = memalign(alignment, bytes);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

// Counts, then maps through the next definition: the sanitizer's, which
// stands in front of the C library's and must see every mapping, or the C
// library's. (A sanitizer's runtime would not survive the lookup through
// dlsym this early.)
#if defined(SIMULATION_BASE_TEST_SANITIZED)
extern "C" void* __interceptor_mmap(void* address, std::size_t length, int protection, int flags,
                                    int fd, off_t offset);
#endif
extern "C" __attribute__((visibility("default"))) void* mmap(void* address, std::size_t length,
                                                             int protection, int flags, int fd,
                                                             off_t offset) noexcept {
    if (length >= kCountedMin) {
        largeCalls.fetch_add(1, std::memory_order_relaxed);
        largeMaps.fetch_add(1, std::memory_order_relaxed);
    }
    lastMapFd.store(fd, std::memory_order_relaxed);
#if defined(SIMULATION_BASE_TEST_SANITIZED)
    return __interceptor_mmap(address, length, protection, flags, fd, offset);
#else
    using Map = void* (*)(void*, std::size_t, int, int, int, off_t);
    static const auto next = reinterpret_cast<Map>(dlsym(RTLD_NEXT, "mmap"));
    return next(address, length, protection, flags, fd, offset);
#endif
}
#endif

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
using simulation_base::testing::underValgrind;

#define REQUIRE_KNOWN_SETTING()                                                                   \
    if (setting() == Setting::unknown) GTEST_SKIP() << "run through ctest, which sets the cache"; \
    if (underValgrind()) GTEST_SKIP() << "cannot count the C library's calls under valgrind"

// In a test that counts the calls that reach the C library or the system.
#if defined(_WIN32)
#define REQUIRE_CALL_COUNTS()                                                                     \
    GTEST_SKIP() << "the C library and the system are DLLs, whose functions this program cannot " \
                    "stand in for"
#else
#define REQUIRE_CALL_COUNTS() static_cast<void>(0)
#endif

// Under qemu-user, the emulator of a cross build, a program cannot start
// itself again as a threadsafe death test does (the system runs the target's
// programs only through the emulator), and a child forked while another
// thread maps and unmaps memory hangs in about one run in three under qemu
// 7.2 (never natively, in 20 runs of 200 forks each).
#if defined(SIMULATION_BASE_TEST_UNDER_QEMU_USER)
#define SKIP_UNDER_QEMU_USER(reason) GTEST_SKIP() << reason << ": not under qemu-user"
#else
#define SKIP_UNDER_QEMU_USER(reason) static_cast<void>(0)
#endif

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
    REQUIRE_CALL_COUNTS();
    lastMapFd = 0;
    void* const first = heap().allocate(kBig);
    ASSERT_NE(first, nullptr);
    // (The C library maps without calls that this program sees.)
    if (cacheExpected()) {
        EXPECT_EQ(lastMapFd.load(), -1) << "an anonymous mapping names no file";
    }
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
    REQUIRE_CALL_COUNTS();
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
    REQUIRE_CALL_COUNTS();
    // Just below the size the cache takes, released and asked for again.
    constexpr std::size_t kSmall = 32 * 1024 - 1;
    constexpr std::size_t kRequests = 10;
    const std::size_t before = allCalls.load();
    for (std::size_t i = 0; i < kRequests; ++i) heap().release(heap().allocate(kSmall));
    EXPECT_EQ(allCalls.load() - before, kRequests);
}

TEST_F(DefaultHeap, BudgetBoundsWhatIsKept) {
    REQUIRE_CALL_COUNTS();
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
    REQUIRE_CALL_COUNTS();
    if (cacheExpected()) GTEST_SKIP() << "the cache is on in this run";
    void* const block = heap().allocate(kBig);
    heap().release(block);
    largeCalls = 0;
    heap().release(heap().allocate(kBig));
    EXPECT_EQ(largeCalls.load(), 1u);
}

// Memory exhaustion under an address-space limit, in a child process: with
// the kept blocks handed back a request that only fits without them
// succeeds, large or small, and one that fits in no case is the
// out-of-memory exception. Sanitizer runtimes reserve far more address space
// than any limit allows, so this runs in the plain builds only.
#if defined(_WIN32)
TEST(DefaultHeapExhaustion, ALargeRequestIsRefusedOnlyWithTheKeptBlocksHandedBack) {
    GTEST_SKIP()
        << "needs fork and an address-space limit (setrlimit), which Windows does not have";
}
TEST(DefaultHeapExhaustion, SmallRequestsAreRefusedOnlyWithTheKeptBlocksHandedBack) {
    GTEST_SKIP()
        << "needs fork and an address-space limit (setrlimit), which Windows does not have";
}
TEST_F(DefaultHeap, ReleasedMemoryLeavesTheProcessButWhatTheCacheMayKeep) {
    GTEST_SKIP() << "reads the resident size from /proc/self/statm, which Windows does not have";
}
TEST_F(DefaultHeap, BlocksBeyondTheMappingLimitAreServedAndGoBack) {
    GTEST_SKIP() << "Windows has no limit of mappings per process";
}
TEST_F(DefaultHeap, AMappingTheSystemCannotUnmapGivesItsPagesBackAtOnce) {
    GTEST_SKIP() << "Windows has no limit of mappings per process";
}
TEST_F(DefaultHeap, LargeBlocksBeyondTheBoundGiveTheirPagesBack) {
    GTEST_SKIP() << "Windows has no limit of mappings per process";
}
#elif !defined(SIMULATION_BASE_TEST_SANITIZED)
// The first two figures of /proc/self/statm: the address space in use and
// the resident memory, in bytes.
struct Usage {
    std::size_t addressSpace;
    std::size_t resident;
};

Usage usage() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages[2] = {0, 0};
    if (statm == nullptr || std::fscanf(statm, "%lu %lu", &pages[0], &pages[1]) != 2) std::abort();
    std::fclose(statm);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return {pages[0] * page, pages[1] * page};
}

// Exit statuses of the children below.
enum ChildStatus : int {
    kChildPassed = 0,
    kLimitRefused = 10,
    kLargeNotDrained = 11,
    kNoOutOfMemory = 12,
    kCacheNotEmpty = 13,
    kSmallNotDrained = 14,
    kLimitNotEnforced = 20,
};

// Keeps four blocks of 39 MiB in the cache, then limits the address space to
// what is in use plus `spare` bytes (the hard limit stays as it is) and runs
// `body` in a child process; the child's exit status.
int underAddressSpaceLimit(std::size_t spare, int (*body)()) {
    const pid_t child = fork();
    if (child == -1) return -1;
    if (child == 0) {
        void* blocks[4];
        for (void*& block : blocks) block = heap().allocate(kBig);
        for (void* block : blocks) heap().release(block);
        rlimit limit{};
        if (getrlimit(RLIMIT_AS, &limit) != 0) _exit(kLimitRefused);
        limit.rlim_cur = usage().addressSpace + spare;
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(kLimitRefused);
        // Some environments accept the limit and do not enforce it (qemu-user
        // does so): a mapping far beyond it tells.
        void* const probe =
            mmap(nullptr, 1024 * kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (probe != MAP_FAILED) _exit(kLimitNotEnforced);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class DefaultHeapExhaustion : public DefaultHeap {
protected:
    void SetUp() override {
        DefaultHeap::SetUp();
        if (IsSkipped()) return;
        if (setting() != Setting::on) GTEST_SKIP() << "needs the 160 MiB budget";
        // The child lowers the soft limit; a hard limit set before the suite
        // started (ulimit -v) may leave too little room to keep the blocks.
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
        const std::size_t needed = usage().addressSpace + 4 * kBig + 400 * kMiB;
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < needed) {
            GTEST_SKIP() << "the hard address-space limit of " << limit.rlim_max / kMiB
                         << " MiB leaves too little room: this test needs " << needed / kMiB
                         << " MiB";
        }
    }

    static void expectPassed(int status) {
        if (status == kLimitNotEnforced)
            GTEST_SKIP() << "the address-space limit is not enforced here";
        EXPECT_EQ(status, kChildPassed)
            << "10: setrlimit, 11: kept blocks not handed back for a large request, 12: no "
               "out-of-memory exception, 13: cache not empty, 14: kept blocks not handed back "
               "for small requests";
    }
};

TEST_F(DefaultHeapExhaustion, ALargeRequestIsRefusedOnlyWithTheKeptBlocksHandedBack) {
    expectPassed(underAddressSpaceLimit(100 * kMiB, [] {
        void* const large = heap().allocate(200 * kMiB);  // fits once 156 MiB are back
        if (large == nullptr) return int{kLargeNotDrained};
        heap().release(large);
        bool outOfMemory = false;
        try {
            FixedVector<double> v(400 * kMiB / sizeof(double), 0.0);
        } catch (const boost::exception_detail::clone_impl<vantor::bad_alloc_impl>&) {
            outOfMemory = true;
        }
        if (!outOfMemory) return int{kNoOutOfMemory};
        largeCalls = 0;
        heap().release(heap().allocate(kBig));  // nothing left to reuse
        return largeCalls.load() == 1 ? int{kChildPassed} : int{kCacheNotEmpty};
    }));
}

// Small blocks come from the C library; when it has no more, the kept large
// blocks go back to the system too, and the C library then has room.
TEST_F(DefaultHeapExhaustion, SmallRequestsAreRefusedOnlyWithTheKeptBlocksHandedBack) {
    expectPassed(underAddressSpaceLimit(8 * kMiB, [] {
        constexpr std::size_t kSmall = 16 * 1024;
        constexpr std::size_t kCount =
            100 * kMiB / kSmall;  // more than fits beside the kept blocks
        static void* blocks[kCount];
        int status = kChildPassed;
        for (void*& block : blocks) {
            block = heap().allocate(kSmall);
            if (block == nullptr) status = kSmallNotDrained;
        }
        for (void* block : blocks) heap().release(block);
        return status;
    }));
}

// The release pattern of a program that builds thousands of vectors and then
// drops them oldest first: the memory goes back to the system but for what
// the cache may keep. In a process of its own (the death test's child starts
// afresh), since the earlier tests' large blocks change where the C library
// itself trims its heap when the cache is off.
TEST_F(DefaultHeap, ReleasedMemoryLeavesTheProcessButWhatTheCacheMayKeep) {
    SKIP_UNDER_QEMU_USER("starts the program again (a threadsafe death test)");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::size_t budget =
        cacheExpected() ? (setting() == Setting::on ? 160 * kMiB : 64 * kMiB) : 0;
    EXPECT_EXIT(
        {
            constexpr std::size_t kVectors = 5000;
            constexpr std::size_t kElements = 40 * 1024 / sizeof(double);
            const std::size_t before = usage().resident;
            {
                // Built into reserved room, destroyed first to last: oldest first.
                std::vector<FixedVector<double> > vectors;
                vectors.reserve(kVectors);
                for (std::size_t i = 0; i < kVectors; ++i) vectors.emplace_back(kElements, 1.0);
            }
            const std::size_t after = usage().resident;
            std::fprintf(stderr, "resident: %zu KiB before, %zu KiB after\n", before / 1024,
                         after / 1024);
            std::_Exit(after <= before + budget + 8 * kMiB ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "resident");
}

// The system's limit of mappings per process and the mappings this process
// holds (Linux), or 0 where the system does not say.
std::size_t mappingLimit() {
    std::FILE* file = std::fopen("/proc/sys/vm/max_map_count", "r");
    unsigned long limit = 0;
    if (file == nullptr) return 0;
    if (std::fscanf(file, "%lu", &limit) != 1) limit = 0;
    std::fclose(file);
    return limit;
}

std::size_t mappingsHeld() {
    std::FILE* file = std::fopen("/proc/self/maps", "r");
    if (file == nullptr) return 0;
    std::size_t lines = 0;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) lines += c == '\n' ? 1 : 0;
    std::fclose(file);
    return lines;
}

// Runs `body` in a child process; its exit status, or -1 if it did not exit.
int inChildProcess(int (*body)()) {
    const pid_t child = fork();
    if (child == -1) return -1;
    if (child == 0) _exit(body());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Exit statuses of the mapping-limit children.
enum MappingLimitStatus : int {
    kNoMappingLimit = 30,
    kFillersRefused = 31,
    kRequestRefused = 32,
    kPagesKept = 33,
    kAddressSpaceKept = 34,
};

// Takes all but `spare` of the process's mappings, standing in for the rest
// of a program: every other page of one region made readable, so that no two
// neighbours merge. The region, to be unmapped with its size.
struct Fillers {
    void* region;
    std::size_t bytes;
};

Fillers takeMappings(std::size_t spare) {
    const std::size_t limit = mappingLimit();
    const std::size_t held = mappingsHeld();
    if (limit < held + spare + 16) return {nullptr, 0};
    const std::size_t pages = limit - spare - held;
    const std::size_t bytes = (pages + 2) * 4096;
    void* const region = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (region == MAP_FAILED) return {nullptr, 0};
    for (std::size_t page = 1; page < pages; page += 2) {
        if (mprotect(static_cast<char*>(region) + page * 4096, 4096, PROT_READ) != 0) break;
    }
    return {region, bytes};
}

// More live large blocks than the process has mappings left, every other one
// then released (each release splits a mapping), then requests of every
// size: none is refused, since the heap holds at most a quarter of the
// system's limit of mappings and serves the rest from the C library; once
// every block is back, so is the address space.
TEST_F(DefaultHeap, BlocksBeyondTheMappingLimitAreServedAndGoBack) {
    SKIP_UNDER_QEMU_USER("the emulator's own mappings are the host's");
    static bool ownAddressSpace = false;
    ownAddressSpace = cacheExpected();
    const int status = inChildProcess([] {
        const std::size_t bound = mappingLimit() / 4;
        if (bound == 0) return int{kNoMappingLimit};
        constexpr std::size_t kSpare = 2000;
        // Released every other, all of them mapped would need more
        // mappings than are left.
        static std::vector<void*> blocks(bound + 4 * kSpare);
        static std::vector<void*> more(1000);
        const Usage before = usage();
        const Fillers fillers = takeMappings(bound / 2 + kSpare);
        if (fillers.region == nullptr) return int{kFillersRefused};
        for (void*& block : blocks) {
            block = heap().allocate(36 * 1024);
            if (block == nullptr) return int{kRequestRefused};
        }
        for (std::size_t i = 1; i < blocks.size(); i += 2) heap().release(blocks[i]);
        const struct {
            std::size_t bytes;
            std::size_t count;
        } requests[] = {{0, 1000},         {800, 1000},       {32 * 1024 - 1, 1000},
                        {32 * 1024, 1000}, {36 * 1024, 1000}, {100 * 1024, 1000},
                        {kMiB, 100},       {kBig, 4}};
        for (const auto& request : requests) {
            for (std::size_t i = 0; i < request.count; ++i) {
                more[i] = heap().allocate(request.bytes);
                if (more[i] == nullptr) return int{kRequestRefused};
                static_cast<unsigned char*>(more[i])[0] = 1;
            }
            for (std::size_t i = 0; i < request.count; ++i) heap().release(more[i]);
        }
        for (std::size_t i = 0; i < blocks.size(); i += 2) heap().release(blocks[i]);
        munmap(fillers.region, fillers.bytes);
        if (heap().allocate(SIZE_MAX / 2) != nullptr) return int{kRequestRefused};
        // With the cache off every block was the C library's, and what
        // address space it keeps is its own affair.
        malloc_trim(0);
        if (ownAddressSpace && usage().addressSpace > before.addressSpace + 64 * kMiB) {
            return int{kAddressSpaceKept};
        }
        return int{kChildPassed};
    });
    if (status == kNoMappingLimit) GTEST_SKIP() << "the system states no limit of mappings";
    EXPECT_EQ(status, kChildPassed)
        << "31: fillers refused, 32: a request refused, 34: address space kept";
}

// Beyond the bound of mappings large blocks come from the C library, and
// their pages still leave the process when they are released (but for the
// first page of each, where the C library keeps its records, until the last
// of them is back).
TEST_F(DefaultHeap, LargeBlocksBeyondTheBoundGiveTheirPagesBack) {
    SKIP_UNDER_QEMU_USER("the emulator's own mappings are the host's");
    if (!cacheExpected()) GTEST_SKIP() << "the cache is off in this run";
    const int status = inChildProcess([] {
        const std::size_t bound = mappingLimit() / 4;
        if (bound == 0) return int{kNoMappingLimit};
        constexpr std::size_t kBeyond = 1000;
        constexpr std::size_t kBlock = 36 * 1024;
        static std::vector<void*> blocks(bound + kBeyond);
        for (void*& block : blocks) {
            block = heap().allocate(kBlock);
            if (block == nullptr) return int{kRequestRefused};
        }
        for (std::size_t i = bound; i < blocks.size(); ++i) std::memset(blocks[i], 1, kBlock);
        // A block of the C library's own above them (larger than any gap
        // below, so from the top of its heap), so that it cannot give their
        // pages back itself from the top, however many are free.
        void* const above = std::malloc(kBlock);
        if (above == nullptr) return int{kRequestRefused};
        // Every other one first, so that no two free blocks merge.
        const Usage full = usage();
        for (std::size_t i = bound; i < blocks.size(); i += 2) heap().release(blocks[i]);
        const std::size_t back = full.resident - usage().resident;
        for (std::size_t i = bound + 1; i < blocks.size(); i += 2) heap().release(blocks[i]);
        // The last of them back, the C library's first pages go too.
        const std::size_t allBack = full.resident - usage().resident;
        for (std::size_t i = 0; i < bound; ++i) heap().release(blocks[i]);
        std::free(above);
        if (back < kBeyond / 2 * (kBlock - 8 * 1024)) return int{kPagesKept};
        return allBack >= kBeyond * (kBlock - 1024) ? int{kChildPassed} : int{kPagesKept};
    });
    if (status == kNoMappingLimit) GTEST_SKIP() << "the system states no limit of mappings";
    EXPECT_EQ(status, kChildPassed) << "32: a request refused, 33: released pages kept";
}

// With the process at the system's limit, a release that would split a
// mapping is refused by the system: the block's pages still leave the
// process at once, and its address space once the system lets it go.
TEST_F(DefaultHeap, AMappingTheSystemCannotUnmapGivesItsPagesBackAtOnce) {
    SKIP_UNDER_QEMU_USER("the emulator's own mappings are the host's");
    if (!cacheExpected()) GTEST_SKIP() << "the cache is off in this run";
    const int status = inChildProcess([] {
        if (mappingLimit() == 0) return int{kNoMappingLimit};
        constexpr std::size_t kBlocks = 1000;
        constexpr std::size_t kBlock = 36 * 1024;
        static void* blocks[kBlocks];
        const Usage before = usage();
        const Fillers fillers = takeMappings(200);
        if (fillers.region == nullptr) return int{kFillersRefused};
        for (void*& block : blocks) {
            block = heap().allocate(kBlock);
            if (block == nullptr) return int{kRequestRefused};
            std::memset(block, 1, kBlock);
        }
        const Usage full = usage();
        for (std::size_t i = 1; i < kBlocks; i += 2) heap().release(blocks[i]);
        for (std::size_t i = 0; i < kBlocks; i += 2) heap().release(blocks[i]);
        // What the cache keeps (32 blocks at most) stays resident.
        if (full.resident - usage().resident < (kBlocks - 40) * kBlock) return int{kPagesKept};
        munmap(fillers.region, fillers.bytes);
        if (heap().allocate(SIZE_MAX / 2) != nullptr) return int{kRequestRefused};
        if (usage().addressSpace > before.addressSpace + 16 * kMiB) return int{kAddressSpaceKept};
        return int{kChildPassed};
    });
    if (status == kNoMappingLimit) GTEST_SKIP() << "the system states no limit of mappings";
    EXPECT_EQ(status, kChildPassed) << "31: fillers refused, 32: a request refused, 33: released "
                                       "pages kept, 34: address space kept";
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

// A second release of a block that the cache keeps stops the process with
// a message, as the C library stops a double free: handed out twice, the
// block would have two owners. With the cache off the C library's own check
// applies, which is not this library's to test.
TEST(DefaultHeapDeathTest, ASecondReleaseTheHeapCanSeeStopsTheProcess) {
    if (setting() == Setting::unknown) GTEST_SKIP() << "run through ctest, which sets the cache";
    if (!cacheExpected()) GTEST_SKIP() << "the cache is off in this run";
    SKIP_UNDER_QEMU_USER("starts the program again (a threadsafe death test)");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message ends its line.
    const char* const message = "vantor::aligned_heap::release: block released twice\n";
    // The block is still kept.
    EXPECT_DEATH(
        {
            void* const block = heap().allocate(40 * 1024);
            heap().release(block);
            heap().release(block);
        },
        message);
#if !defined(_WIN32)
    // The block was unmapped (every kept block handed back), and other
    // memory with other contents has since been mapped where it started.
    EXPECT_DEATH(
        {
            auto* const block = static_cast<unsigned char*>(heap().allocate(40 * 1024));
            heap().release(block);
            emptyTheCache();
            void* const page = block - 64;
            void* const other = mmap(page, 4096, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
            if (other != page) std::abort();
            std::memset(other, 0x11, 4096);
            heap().release(block);
        },
        message);
#endif
}

#if defined(_WIN32)
TEST_F(DefaultHeap, TheChildOfAForkDuringCacheTrafficCanAllocate) {
    GTEST_SKIP() << "Windows has no fork";
}
#else
// Forks while another thread goes in and out of the cache, many times: each
// child must be able to allocate and release a block of a cached size (the
// cache's lock is never inherited held). A child that hangs is killed after
// five seconds, and ends the test.
TEST_F(DefaultHeap, TheChildOfAForkDuringCacheTrafficCanAllocate) {
    // With the cache off the C library serves every request, and its
    // behaviour across fork is its own (a sanitizer's allocator may hang).
    if (!cacheExpected()) GTEST_SKIP() << "the cache is off in this run";
    SKIP_UNDER_QEMU_USER("forks while another thread maps memory");
    constexpr int kForks = 200;
    std::atomic<int> stop{0};
    std::thread traffic([&] {
        while (stop.load() == 0) {
            void* const a = heap().allocate(40 * 1024);
            void* const b = heap().allocate(100 * 1024);
            heap().release(a);
            heap().release(b);
        }
    });
    int hung = 0;
    int failed = 0;
    for (int i = 0; i < kForks && hung == 0; ++i) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            void* const block = heap().allocate(40 * 1024);
            if (block == nullptr) _exit(1);
            std::memset(block, 1, 40 * 1024);
            heap().release(block);
            _exit(0);
        }
        int status = 0;
        pid_t done = 0;
        for (int waited = 0; waited < 5000 && done == 0; ++waited) {
            done = waitpid(child, &status, WNOHANG);
            if (done == 0) usleep(1000);
        }
        if (done == 0) {
            ++hung;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++failed;
        }
    }
    stop.store(1);
    traffic.join();
    EXPECT_EQ(hung, 0) << "a child hung";
    EXPECT_EQ(failed, 0) << "children that failed, of " << kForks;
}
#endif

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

// A heap derived from aligned_heap that overrides only its release keeps
// the base allocate: blocks of the C library, 64-byte aligned and writable,
// of every size, a request of 0 bytes asking it for 1. The default heap asks
// it for 1 byte as well.
class ReleaseCountingHeap final : public vantor::aligned_heap {
public:
    void release(void* block) override {
        ++released;
        aligned_heap::release(block);
    }
    int released = 0;
};

TEST(DerivedHeap, TheBaseAllocateTakesAlignedBlocksOfTheCLibrary) {
    ReleaseCountingHeap derived;
    for (const std::size_t bytes :
         {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{65}, std::size_t{4096},
          40 * std::size_t{1024}, kBig}) {
        SCOPED_TRACE(bytes);
        [[maybe_unused]] const std::size_t before = allCalls.load();
        void* const block = derived.allocate(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % vantor::aligned_heap::alignment, 0u);
        std::memset(block, 0xab, bytes == 0 ? 1 : bytes);
#if !defined(_WIN32)
        if (!underValgrind()) {
            EXPECT_EQ(allCalls.load() - before, 1u);
            EXPECT_EQ(lastRequestBytes.load(), bytes == 0 ? 1u : bytes);
        }
#endif
        derived.release(block);
    }
    EXPECT_EQ(derived.released, 7);
}

TEST_F(DefaultHeap, ARequestOfNoBytesAsksTheCLibraryForOne) {
    REQUIRE_CALL_COUNTS();
    lastRequestBytes = 0;
    void* const block = heap().allocate(0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(lastRequestBytes.load(), 1u);
    heap().release(block);
}

// Requests beyond any address space are refused (null), by the system's
// mapping and by the C library alike, with nothing left kept.
TEST_F(DefaultHeap, ARequestNoSystemCanMeetIsRefused) {
    for (const std::size_t bytes :
         {std::size_t{1} << 50, SIZE_MAX / 2, SIZE_MAX - 4096, SIZE_MAX}) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(heap().allocate(bytes), nullptr);
    }
    void* const block = heap().allocate(kBig);
    EXPECT_NE(block, nullptr);
    heap().release(block);
}

// Small blocks go back to the C library: asked for again and again, a few
// addresses come back over and over (a block never given back would make
// each one new). AddressSanitizer and valgrind hold released blocks back on
// purpose.
TEST_F(DefaultHeap, ReleasedSmallBlocksGoBackToTheCLibrary) {
#if defined(SIMULATION_BASE_TEST_ASAN)
    GTEST_SKIP() << "AddressSanitizer holds released blocks in quarantine";
#endif
    constexpr int kRounds = 1000;
    constexpr std::size_t kFew = kRounds / 10;
    std::vector<void*> seen;
    for (int round = 0; round < kRounds && seen.size() <= kFew; ++round) {
        void* const block = heap().allocate(20 * 1024);
        ASSERT_NE(block, nullptr);
        if (std::find(seen.begin(), seen.end(), block) == seen.end()) seen.push_back(block);
        heap().release(block);
    }
    EXPECT_LE(seen.size(), kFew);
}

// One release of a block as large as what the budget leaves pushes out all
// 32 kept blocks at once: every one goes back to the system and the large
// one is kept (under AddressSanitizer with the cache on this also checks the
// room the heap gives the blocks it hands back).
TEST_F(DefaultHeap, OneReleaseCanPushOutEveryKeptBlock) {
    REQUIRE_CALL_COUNTS();
    if (setting() != Setting::on) GTEST_SKIP() << "needs the 160 MiB budget";
    constexpr std::size_t kSlots = 32;
    void* blocks[kSlots];
    for (void*& block : blocks) block = heap().allocate(kMiB);
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        heap().release(block);
    }
    // Kept alone, it leaves less than one of the others would need.
    constexpr std::size_t kWhole = 160 * kMiB - 8192;
    void* const whole = heap().allocate(kWhole);
    ASSERT_NE(whole, nullptr);
    heap().release(whole);
    largeCalls = 0;
    void* const again = heap().allocate(kWhole);
    EXPECT_EQ(again, whole) << "the large block was not kept";
    for (void*& block : blocks) block = heap().allocate(kMiB);
    EXPECT_EQ(largeCalls.load(), kSlots) << "kept blocks left after the push";
    for (void* block : blocks) heap().release(block);
    heap().release(again);
}

// The budget is read once, on the first call, whatever its value: a change
// of the variable afterwards changes nothing. Each case in a new process, so
// that the first call is its own; the largest budget that the variable can
// give is one.
#if defined(_WIN32)
TEST(DefaultHeapBudget, TheVariableIsReadOnceWhateverItsValue) {
    GTEST_SKIP() << "counts the system's mappings, which this program cannot see on Windows";
}
#else
TEST(DefaultHeapBudget, TheVariableIsReadOnceWhateverItsValue) {
    if (underValgrind()) GTEST_SKIP() << "cannot count the C library's calls under valgrind";
    SKIP_UNDER_QEMU_USER("starts the program again (a threadsafe death test)");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const saved = std::getenv("VANTOR_HEAP_CACHE_BYTES");
    const std::string previous = saved == nullptr ? "" : saved;
    const struct {
        const char* first;
        const char* later;
        bool kept;
    } cases[] = {
        {"160M", "0", true},
        {"18446744073709551614", "0", true},
        {"0", "160M", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        setenv("VANTOR_HEAP_CACHE_BYTES", c.first, 1);
        static const char* later = nullptr;
        static bool kept = false;
        later = c.later;
        kept = c.kept;
        EXPECT_EXIT(
            {
                heap().release(heap().allocate(16));
                setenv("VANTOR_HEAP_CACHE_BYTES", later, 1);
                heap().release(heap().allocate(kBig));
                largeCalls = 0;
                heap().release(heap().allocate(kBig));
                std::fprintf(stderr, "calls: %zu\n", largeCalls.load());
                std::_Exit((largeCalls.load() == 0) == kept ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "calls");
    }
    if (saved == nullptr) {
        unsetenv("VANTOR_HEAP_CACHE_BYTES");
    } else {
        setenv("VANTOR_HEAP_CACHE_BYTES", previous.c_str(), 1);
    }
}

// A program that valgrind runs has valgrind's helpers preloaded: the heap
// sees them (whether or not valgrind's header was there when the library was
// built) and keeps nothing. The helper named here does not exist; the
// dynamic linker says so and goes on.
TEST(DefaultHeapBudget, ValgrindsPreloadedHelpersTurnTheCacheOff) {
    if (underValgrind()) GTEST_SKIP() << "cannot count the C library's calls under valgrind";
    SKIP_UNDER_QEMU_USER("starts the program again (a threadsafe death test)");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const saved = std::getenv("VANTOR_HEAP_CACHE_BYTES");
    const std::string previous = saved == nullptr ? "" : saved;
    const char* const savedPreload = std::getenv("LD_PRELOAD");
    const std::string previousPreload = savedPreload == nullptr ? "" : savedPreload;
    unsetenv("VANTOR_HEAP_CACHE_BYTES");
    setenv("LD_PRELOAD", "/nonexistent/vgpreload_memcheck-amd64-linux.so", 1);
    EXPECT_EXIT(
        {
            heap().release(heap().allocate(kBig));
            largeCalls = 0;
            heap().release(heap().allocate(kBig));
            std::fprintf(stderr, "calls: %zu\n", largeCalls.load());
            std::_Exit(largeCalls.load() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "calls");
    if (savedPreload == nullptr) {
        unsetenv("LD_PRELOAD");
    } else {
        setenv("LD_PRELOAD", previousPreload.c_str(), 1);
    }
    if (saved != nullptr) setenv("VANTOR_HEAP_CACHE_BYTES", previous.c_str(), 1);
}

// Threads whose first heap calls race, in a new process: the settings are
// read as one (the fork handlers installed once), so a fork afterwards
// neither hangs nor leaves the child unable to allocate.
TEST(DefaultHeapBudget, RacingFirstCallsLeaveTheHeapReadyForAFork) {
    SKIP_UNDER_QEMU_USER("starts the program again (a threadsafe death test)");
    if (underValgrind()) GTEST_SKIP() << "valgrind serialises the threads";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* const saved = std::getenv("VANTOR_HEAP_CACHE_BYTES");
    const std::string previous = saved == nullptr ? "" : saved;
    setenv("VANTOR_HEAP_CACHE_BYTES", "160M", 1);
    EXPECT_EXIT(
        {
            alarm(20);
            constexpr int kThreads = 8;
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                threads.emplace_back([&ready] {
                    ready.fetch_add(1);
                    while (ready.load() < kThreads) {
                    }
                    heap().release(heap().allocate(40 * 1024));
                });
            }
            for (std::thread& thread : threads) thread.join();
            const pid_t child = fork();
            if (child == 0) {
                void* const block = heap().allocate(40 * 1024);
                _exit(block == nullptr ? 1 : 0);
            }
            int status = 0;
            const bool passed = child > 0 && waitpid(child, &status, 0) == child &&
                                WIFEXITED(status) && WEXITSTATUS(status) == 0;
            std::fprintf(stderr, "forked\n");
            std::_Exit(passed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "forked");
    if (saved == nullptr) {
        unsetenv("VANTOR_HEAP_CACHE_BYTES");
    } else {
        setenv("VANTOR_HEAP_CACHE_BYTES", previous.c_str(), 1);
    }
}
#endif

}  // namespace
