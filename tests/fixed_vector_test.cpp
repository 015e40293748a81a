// SPDX-License-Identifier: Apache-2.0
// FixedVector<T> and aligned_allocator<T>: contents, heap traffic, errors.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "checkers.hpp"
#include "expectations.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "test_names.hpp"

namespace {

constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();

FixedVector<double> iota(std::size_t n, double start) {
    FixedVector<double> v(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) v[i] = start + static_cast<double>(i);
    return v;
}

TEST(AlignedAllocator, MaxSizeIsSizeMaxOverElementSize) {
    EXPECT_EQ(aligned_allocator<double>().max_size(), 0x1FFFFFFFFFFFFFFFu);
    EXPECT_EQ(aligned_allocator<std::int64_t>().max_size(), 0x1FFFFFFFFFFFFFFFu);
    EXPECT_EQ(aligned_allocator<std::int16_t>().max_size(), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(aligned_allocator<char>().max_size(), kSizeMax);
    EXPECT_TRUE(aligned_allocator<double>() == aligned_allocator<std::int16_t>());
    EXPECT_FALSE(aligned_allocator<double>() != aligned_allocator<double>());
}

// Called directly, as a container would call it: a count above max_size()
// is the out-of-memory exception and a count of 0 is nullptr, and neither
// asks the heap for anything.
TEST(AlignedAllocator, AllocateAnswersOversizedAndZeroCountsWithoutTheHeap) {
    TestHeap heap;
    EXPECT_THROWS_OUT_OF_MEMORY(aligned_allocator<double>().allocate(std::size_t{1} << 61));
    EXPECT_THROWS_OUT_OF_MEMORY(aligned_allocator<double>().allocate(kSizeMax));
    EXPECT_THROWS_OUT_OF_MEMORY(aligned_allocator<std::int16_t>().allocate(std::size_t{1} << 63));
    EXPECT_EQ(aligned_allocator<double>().allocate(0), nullptr);
    EXPECT_EQ(aligned_allocator<char>().allocate(0), nullptr);
    aligned_allocator<double>().deallocate(nullptr, 0);
    EXPECT_TRUE(heap.events().empty());
}

// A count alone never turns into a vector unnoticed.
static_assert(std::is_constructible_v<FixedVector<double>, std::size_t>);
static_assert(!std::is_convertible_v<std::size_t, FixedVector<double>>);

TEST(FixedVector, ConstructionFillsAndRequestsExactBytes) {
    TestHeap heap;
    {
        FixedVector<double> v(3, 2.5);
        EXPECT_EQ(contents(v), (std::vector<double>{2.5, 2.5, 2.5}));
        EXPECT_FALSE(v.empty());
        EXPECT_EQ(v.cbegin(), v.data());
        EXPECT_EQ(v.cend(), v.data() + 3);
        EXPECT_EQ(std::as_const(v).begin(), v.data());
        EXPECT_EQ(std::as_const(v).end(), v.data() + 3);
        EXPECT_EQ(v.front(), 2.5);
        EXPECT_EQ(v.back(), 2.5);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
        FixedVector<std::int16_t> w(5, 7);
        EXPECT_EQ(w.size(), 5u);
    }
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24, 10}));
    EXPECT_EQ(heap.releaseCount(), 2u);
    EXPECT_TRUE(allReleased(heap));
}

TEST(FixedVector, EmptyVectorNeverCallsTheHeap) {
    TestHeap heap;
    {
        FixedVector<double> empty(0, 9.0);
        EXPECT_EQ(empty.size(), 0u);
        EXPECT_TRUE(empty.empty());
        EXPECT_EQ(empty.data(), nullptr);
        EXPECT_EQ(empty.cbegin(), empty.cend());
        FixedVector<double> copy(empty);
        FixedVector<double> target(0, 1.0);
        target = empty;
        EXPECT_TRUE(copy == empty);
    }
    EXPECT_TRUE(heap.events().empty());
}

TEST(FixedVector, AssigningEmptyReleasesTargetAndRequestsNothing) {
    FixedVector<double> target(4, 1.0);
    const FixedVector<double> empty(0, 0.0);
    TestHeap heap;
    void* const old = target.data();
    target = empty;
    EXPECT_EQ(target.size(), 0u);
    EXPECT_EQ(heap.events(), (std::vector<HeapEvent>{{HeapEvent::Kind::release, 0, old}}));
}

TEST(FixedVector, CopyIsDeepAndEqual) {
    const FixedVector<double> source = iota(4, 1.0);
    FixedVector<double> copy(source);
    EXPECT_TRUE(copy == source);
    EXPECT_NE(copy.data(), source.data());
    copy[2] = -1.0;
    EXPECT_EQ(contents(source), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_TRUE(copy != source);
}

TEST(FixedVector, AssignmentObtainsNewBlockBeforeReleasingOld) {
    const FixedVector<double> source = iota(3, 1.0);
    FixedVector<double> target = iota(5, 10.0);
    void* const old = target.data();
    TestHeap heap;
    target = source;
    const std::vector<HeapEvent> events = heap.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, HeapEvent::Kind::request);
    EXPECT_EQ(events[0].bytes, 24u);
    EXPECT_EQ(events[0].block, target.data());
    EXPECT_EQ(events[1], (HeapEvent{HeapEvent::Kind::release, 0, old}));
    EXPECT_EQ(contents(target), (std::vector<double>{1, 2, 3}));
}

TEST(FixedVector, AssignmentTakesANewBlockEvenWhenTheOldOneWouldDo) {
    const FixedVector<double> source = iota(3, 1.0);
    FixedVector<double> target = iota(3, 7.0);
    TestHeap heap;
    target = source;
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24}));
    EXPECT_EQ(heap.releaseCount(), 1u);
}

TEST(FixedVector, SelfAssignmentAndSelfSwapChangeNothing) {
    FixedVector<double> v = iota(3, 1.0);
    const double* const block = v.data();
    TestHeap heap;
    FixedVector<double>& alias = v;
    v = alias;
    v.swap(alias);
    EXPECT_TRUE(heap.events().empty());
    EXPECT_EQ(v.data(), block);
    EXPECT_EQ(contents(v), (std::vector<double>{1, 2, 3}));
}

TEST(FixedVector, SwapExchangesBlocksWithoutHeapCalls) {
    FixedVector<double> a = iota(2, 1.0);
    FixedVector<double> b = iota(5, 10.0);
    const double* const blockA = a.data();
    const double* const blockB = b.data();
    TestHeap heap;
    swap(a, b);
    EXPECT_TRUE(heap.events().empty());
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(a.data(), blockB);
    EXPECT_EQ(b.data(), blockA);
    EXPECT_EQ(contents(b), (std::vector<double>{1, 2}));
}

TEST(FixedVector, FillWritesEveryElementWithoutHeapCalls) {
    FixedVector<std::int64_t> v(4, 1);
    TestHeap heap;
    v.fill(-3);
    EXPECT_TRUE(heap.events().empty());
    for (std::int64_t x : v) EXPECT_EQ(x, -3);
}

// Elements of trivially copyable types are built, filled and copied as raw
// bytes in one call (memset, memcpy or the library's pattern store); other
// types take the standard vector's element-by-element path. The cases below
// reach every branch of each: the inline loop (up to 8 elements), the
// 64-byte chunk store, the string store (from 2048 bytes on x86-64), the
// doubling copy for element sizes that do not divide 64, and memset for
// values whose bytes are all equal.

// Hands out blocks full of 0xA5, so an element that is never written reads
// back as garbage rather than as the 0 a fresh page would hold.
class ScribblingHeap final : public vantor::aligned_heap {
public:
    ScribblingHeap() : previous_(vantor::aligned_heap::set_instance(this)) {}
    ~ScribblingHeap() override { vantor::aligned_heap::set_instance(previous_); }
    ScribblingHeap(const ScribblingHeap&) = delete;
    ScribblingHeap& operator=(const ScribblingHeap&) = delete;
    void* allocate(std::size_t bytes) override {
        void* block = previous_->allocate(bytes);
        if (block != nullptr) std::memset(block, 0xA5, bytes);
        return block;
    }
    void release(void* block) override { previous_->release(block); }

private:
    vantor::aligned_heap* previous_;
};

struct Bytes3 {
    unsigned char b[3];
};
struct Bytes24 {
    std::uint64_t w[3];
};
struct Words16 {  // every byte belongs to the value: filled by the library's pattern store
    std::int64_t low;
    std::int64_t high;
};
struct Pair16 {
    double x;
    std::int32_t i;  // four bytes of padding follow: not compared
};

// The bytes that make an element's value (a Pair16's padding left out).
template <class T>
std::vector<unsigned char> valueBytes(const T& v) {
    std::vector<unsigned char> bytes(sizeof(T));
    std::memcpy(bytes.data(), &v, sizeof(T));
    if constexpr (std::is_same_v<T, Pair16>) bytes.resize(12);
    return bytes;
}

template <class T>
::testing::AssertionResult allElementsAre(const FixedVector<T>& v, std::size_t count,
                                          const T& value) {
    if (v.size() != count) return ::testing::AssertionFailure() << "size " << v.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (valueBytes(v[i]) != valueBytes(value)) {
            return ::testing::AssertionFailure() << "element " << i << " of " << count;
        }
    }
    return ::testing::AssertionSuccess();
}

// Around the inline limit (8), the 64-byte chunk and the 2048-byte string
// store threshold for every element size (128 elements of 16 bytes are 2048).
const std::size_t kRawCounts[] = {0,  1,   7,   8,   9,   15,  16,   17,   63,  64,
                                  65, 127, 128, 255, 256, 257, 1023, 1025, 4099};

template <class T>
void checkRawStorage(const T& first, const T& second) {
    for (const std::size_t count : kRawCounts) {
        SCOPED_TRACE("count " + std::to_string(count));
        ScribblingHeap scribbling;
        TestHeap heap;
        {
            FixedVector<T> v(count, first);
            EXPECT_TRUE(allElementsAre(v, count, first));
            v.fill(second);
            EXPECT_TRUE(allElementsAre(v, count, second));
            const FixedVector<T> copy(v);
            EXPECT_TRUE(allElementsAre(copy, count, second));
            FixedVector<T> target(count + 3, first);
            target = v;
            EXPECT_TRUE(allElementsAre(target, count, second));
            if (count != 0) {
                v[count - 1] = first;  // the value is an element of the block it fills
                v.fill(v[count - 1]);
                EXPECT_TRUE(allElementsAre(v, count, first));
            }
        }
        // One request per vector, of exactly the bytes, in the order built.
        const std::size_t bytes = count * sizeof(T);
        std::vector<std::size_t> expected;
        for (const std::size_t size : {bytes, bytes, bytes + 3 * sizeof(T), bytes}) {
            if (size != 0) expected.push_back(size);
        }
        EXPECT_EQ(heap.requestSizes(), expected);
        EXPECT_EQ(heap.outstanding(), 0u);
    }
}

TEST(FixedVectorRawStorage, BuildFillAndCopyWriteEveryElementExactly) {
    {
        SCOPED_TRACE("double");
        checkRawStorage(1.5, -0.0);
        checkRawStorage(0.0, std::numeric_limits<double>::quiet_NaN());
    }
    {
        SCOPED_TRACE("int64_t, int32_t, int16_t, char");
        checkRawStorage<std::int64_t>(-1, 0x0102030405060708);
        checkRawStorage<std::int32_t>(0x01020304, 0);
        checkRawStorage<std::int16_t>(1, -1);
        checkRawStorage<char>('a', '\0');
    }
    {
        SCOPED_TRACE("3, 16 and 24 bytes");
        checkRawStorage(Bytes3{{1, 2, 3}}, Bytes3{{7, 7, 7}});
        checkRawStorage(Words16{1, 2}, Words16{-1, 0x0102030405060708});
        checkRawStorage(Pair16{2.5, -4}, Pair16{0.0, 0});
        checkRawStorage(Bytes24{{1, 2, 3}}, Bytes24{{~0ULL, 5, ~0ULL}});
    }
}

// for_overwrite, as the builders use it: the same request, the same length
// error before any heap call, the same out-of-memory exception as a filled
// vector, and no byte of the block written.
TEST(FixedVectorRawStorage, ForOverwriteRequestsLikeAFilledVectorAndWritesNothing) {
    TestHeap heap;
    {
        ScribblingHeap scribbling;
        const auto v = FixedVector<std::int64_t>::for_overwrite(5);
        EXPECT_EQ(v.size(), 5u);
        const auto empty = FixedVector<double>::for_overwrite(0);
        EXPECT_EQ(empty.data(), nullptr);
        const auto odd = FixedVector<Bytes3>::for_overwrite(20);
        EXPECT_EQ(odd.size(), 20u);
        const auto unwritten = [](const auto& vector) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(vector.data());
            const std::size_t size = vector.size() * sizeof(vector[0]);
            return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0xA5; });
        };
        EXPECT_TRUE(unwritten(v));
        EXPECT_TRUE(unwritten(odd));
    }
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{40, 60}));
    EXPECT_EQ(heap.outstanding(), 0u);
    EXPECT_THROW(FixedVector<std::int64_t>::for_overwrite(std::size_t{1} << 61), std::length_error);
    EXPECT_EQ(heap.requestSizes().size(), 2u);
    heap.failAll(true);
    EXPECT_THROWS_OUT_OF_MEMORY(FixedVector<double>::for_overwrite(3));
    EXPECT_EQ(heap.outstanding(), 0u);
}

// A value that converts to every type, as U{}. Its conversion must not
// select the allocator's construct that leaves an element unwritten: every
// element of a range of them is 0, as std::vector makes it, on a heap whose
// blocks arrive full of 0xA5.
struct ConvertsToAnything {
    template <class U>
    operator U() const {  // NOLINT(google-explicit-constructor)
        return U{};
    }
};

TEST(FixedVectorRawStorage, ARangeOfValuesThatConvertToAnythingIsConvertedElementByElement) {
    ScribblingHeap scribbling;
    const std::vector<ConvertsToAnything> values(5000);
    const std::list<ConvertsToAnything> listed(20);
    const FixedVector<double> fromVector(values.begin(), values.end());
    const FixedVector<double> fromList(listed.begin(), listed.end());
    const FixedVector<std::int64_t> integers(values.begin(), values.end());
    EXPECT_EQ(std::count(fromVector.begin(), fromVector.end(), 0.0), 5000);
    EXPECT_EQ(std::count(fromList.begin(), fromList.end(), 0.0), 20);
    EXPECT_EQ(std::count(integers.begin(), integers.end(), 0), 5000);
}

// An element that is not trivially copyable: built, filled and copied
// through its own copy operations, each element in index order.
class Traced {
public:
    static inline std::vector<int>* log = nullptr;
    explicit Traced(int value) : value_(value) {}
    Traced(const Traced& other) : value_(other.value_) { record(); }
    Traced& operator=(const Traced& other) {
        value_ = other.value_;
        record();
        return *this;
    }
    ~Traced() = default;
    int value() const { return value_; }

private:
    void record() const {
        if (log != nullptr) log->push_back(value_);
    }
    int value_;
};

TEST(FixedVectorRawStorage, OtherElementsUseTheirCopyOperationsInIndexOrder) {
    static_assert(!std::is_trivially_copyable_v<Traced>);
    std::vector<int> copies;
    Traced::log = &copies;
    TestHeap heap;
    {
        FixedVector<Traced> v(3, Traced(4));
        EXPECT_EQ(copies, (std::vector<int>{4, 4, 4}));
        v[1] = Traced(5);
        v[2] = Traced(6);
        copies.clear();
        const FixedVector<Traced> copy(v);
        EXPECT_EQ(copies, (std::vector<int>{4, 5, 6}));
        copies.clear();
        v.fill(Traced(9));
        EXPECT_EQ(copies, (std::vector<int>{9, 9, 9}));
        EXPECT_EQ(copy[2].value(), 6);
    }
    Traced::log = nullptr;
    EXPECT_EQ(heap.requestSizes(),
              (std::vector<std::size_t>{3 * sizeof(Traced), 3 * sizeof(Traced)}));
    EXPECT_EQ(heap.outstanding(), 0u);
}

TEST(FixedVector, EqualityComparesLengthThenElementsInIEEESense) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    FixedVector<double> lastDiffers = iota(4, 1.0);
    lastDiffers[3] = 5.0;
    const struct {
        const char* name;
        FixedVector<double> a, b;
        bool equal;
    } rows[] = {
        {"both empty", FixedVector<double>(0, 1.0), FixedVector<double>(0, 2.0), true},
        {"same elements", iota(4, 1.0), iota(4, 1.0), true},
        {"other lengths", FixedVector<double>(2, 1.0), FixedVector<double>(3, 1.0), false},
        {"last element differs", iota(4, 1.0), lastDiffers, false},
        {"+0 and -0", FixedVector<double>(2, 0.0), FixedVector<double>(2, -0.0), true},
        {"NaN equals nothing", FixedVector<double>(1, nan), FixedVector<double>(1, nan), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.a == row.b, row.equal);
        EXPECT_EQ(row.a != row.b, !row.equal);
    }
}

// Counts above max_size() are refused before the heap is asked for anything.
TEST(FixedVector, CountAboveMaxSizeIsALengthErrorWithoutHeapCall) {
    TestHeap heap;
    EXPECT_THROWS_LENGTH_ERROR(FixedVector<std::int64_t>(std::size_t{1} << 61, 0));
    EXPECT_THROWS_LENGTH_ERROR(FixedVector<double>(kSizeMax, 0.0));
    EXPECT_THROWS_LENGTH_ERROR(FixedVector<std::int16_t>(std::size_t{1} << 63, 0));
    EXPECT_THROWS_LENGTH_ERROR(FixedVector<std::int16_t>(kSizeMax, 0));
    EXPECT_THROW(FixedVector<double>(kSizeMax, 0.0), std::logic_error);
    EXPECT_TRUE(heap.events().empty());
}

// Between the standard vector's own limit (PTRDIFF_MAX / sizeof(T)) and
// max_size(), the count passes the length test and the heap is asked.
TEST(FixedVector, CountAtMaxSizeReachesTheHeap) {
    TestHeap heap;
    heap.failAll(true);  // the real heap would be asked for 2^64 - 8 bytes
    EXPECT_THROWS_OUT_OF_MEMORY(FixedVector<double>(0x1FFFFFFFFFFFFFFFu, 0.0));
    EXPECT_THROWS_OUT_OF_MEMORY(FixedVector<std::int16_t>(0x7FFFFFFFFFFFFFFFu, 0));
    EXPECT_EQ(heap.requestSizes(),
              (std::vector<std::size_t>{0xFFFFFFFFFFFFFFF8u, 0xFFFFFFFFFFFFFFFEu}));
}

TEST(FixedVector, OutOfMemoryIsCaughtAsStdBadAlloc) {
    TestHeap heap;
    heap.failAll(true);
    EXPECT_THROW(FixedVector<double>(3, 1.0), std::bad_alloc);
    EXPECT_THROWS_OUT_OF_MEMORY(FixedVector<double>(3, 1.0));
    EXPECT_EQ(heap.outstanding(), 0u);
}

/// One element past the end, through an index the compiler cannot see.
void writeOnePastTheEnd(FixedVector<double>& v) {
    const volatile std::size_t end = v.size();
    v.data()[end] = 1.0;
}

// The test heap's guard after every block: a write one element past a
// vector's end fails the running test when the vector is released, or when
// the heap is removed while the vector lives on. Under ASan the guard is
// poisoned, so ASan stops at the write itself; memcheck would report it too,
// so the check does not run under valgrind.
TEST(TestHeapGuard, AWriteOnePastTheEndFailsTheTest) {
#if defined(SIMULATION_BASE_TEST_ASAN)
    EXPECT_DEATH(
        {
            TestHeap heap;
            FixedVector<double> v(3, 0.0);
            writeOnePastTheEnd(v);
        },
        "use-after-poison");
#else
    if (simulation_base::testing::underValgrind())
        GTEST_SKIP() << "memcheck reports the write itself";
    EXPECT_NONFATAL_FAILURE(
        {
            TestHeap heap;
            FixedVector<double> v(3, 0.0);
            writeOnePastTheEnd(v);
        },
        "of 24 bytes was written past its end");
    EXPECT_NONFATAL_FAILURE(
        {
            FixedVector<double> outlives(0, 0.0);
            {
                TestHeap heap;
                outlives = FixedVector<double>(5, 0.0);
                writeOnePastTheEnd(outlives);
            }
        },
        "of 40 bytes was written past its end");
#endif
}

// Writes up to the last byte of a block leave the guard alone, and a block
// from before the test heap was installed goes back unchecked.
TEST(TestHeapGuard, InBoundsWritesAndOlderBlocksPass) {
    FixedVector<double> older(2, 0.0);
    TestHeap heap;
    {
        FixedVector<double> v(3, 0.0);
        v.fill(-1.0);
        older = v;  // releases the older block through the test heap
    }
    EXPECT_EQ(heap.badReleases(), 0u);
    EXPECT_EQ(heap.outstanding(), 1u);
}

}  // namespace
