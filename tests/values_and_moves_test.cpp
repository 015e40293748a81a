// SPDX-License-Identifier: Apache-2.0
// Stating values (FixedVector's range constructor and of(), and what braces
// still mean), and handing storage over: a move copies, swap does not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <list>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"
#include "test_values.hpp"

namespace {

// Two integers are a count and a value, never a range; a pair of forward
// iterators is a range; single-pass input iterators are refused, since the
// one block must be sized before the first element is read.
static_assert(std::is_constructible_v<FixedVector<double>, const double*, const double*>);
static_assert(std::is_constructible_v<FixedVector<double>, std::list<int>::const_iterator,
                                      std::list<int>::const_iterator>);
static_assert(!std::is_constructible_v<FixedVector<double>, std::istream_iterator<double>,
                                       std::istream_iterator<double>>);
static_assert(!std::is_constructible_v<FixedVector<double*>, double*, double*>);

TEST(FixedVectorValues, TwoNumbersStayACountAndAValueAndBracesKeepTheirMeaning) {
    const FixedVector<long> longs(3, 7);
    EXPECT_EQ(contents(longs), (std::vector<long>{7, 7, 7}));
    const FixedVector<double> doublesOfSeven(3, 7.0);
    EXPECT_EQ(contents(doublesOfSeven), (std::vector<double>{7, 7, 7}));
    const FixedVector<std::size_t> sizes(std::size_t{2}, std::size_t{5});
    EXPECT_EQ(contents(sizes), (std::vector<std::size_t>{5, 5}));
    // The trap the README shows: one element of value 2, not the values 1 and 2.
    const FixedVector<double> braces{1, 2};
    EXPECT_EQ(contents(braces), (std::vector<double>{2}));
}

TEST(FixedVectorValues, RangeAndListTakeOneBlockOfExactlyTheirLength) {
    const std::vector<double> source{1.5, -0.0, 3.25, 4.0, 5.0};
    const std::list<int> integers{4, 5, 6};
    TestHeap heap;
    {
        const FixedVector<double> fromPointers(source.data(), source.data() + source.size());
        const FixedVector<double> fromList(integers.begin(), integers.end());
        const FixedVector<double> listed = FixedVector<double>::of({1.0, 2.0, 3.0});
        const FixedVector<double> none = FixedVector<double>::of({});
        EXPECT_EQ(contents(fromPointers), source);
        EXPECT_TRUE(std::signbit(fromPointers[1]));
        EXPECT_EQ(contents(fromList), (std::vector<double>{4, 5, 6}));
        EXPECT_EQ(contents(listed), (std::vector<double>{1, 2, 3}));
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{40, 24, 24}));
    }
    EXPECT_EQ(heap.outstanding(), 0u);
}

TEST(FixedVectorValues, EveryHeapFailureReleasesEverything) {
    const std::vector<std::int64_t> source{1, 2, 3, 4};
    TestHeap heap;
    const std::size_t requests = sweepHeapFailures(heap, [&] {
        const FixedVector<std::int64_t> v(source.begin(), source.end());
        const FixedVector<std::int64_t> w = FixedVector<std::int64_t>::of({5, 6});
        EXPECT_EQ(v.size() + w.size(), 6u);
    });
    EXPECT_EQ(requests, 2u);
}

// An element whose copy throws once a budget of copies is spent.
struct Fragile {
    static int copiesLeft;
    int value = 0;
    explicit Fragile(int v) : value(v) {}
    Fragile(const Fragile& other) : value(other.value) {
        if (--copiesLeft < 0) throw std::runtime_error("copy refused");
    }
    Fragile& operator=(const Fragile&) = default;
    ~Fragile() = default;
};
int Fragile::copiesLeft = 0;

// From a range and from a count and a value, with every standard library
// (libc++ 14 leaks the block when its vector's own constructors meet a
// throwing copy).
TEST(FixedVectorValues, AnElementThatThrowsLeavesNothingBehind) {
    Fragile::copiesLeft = 100;  // for the source itself
    const std::vector<Fragile> source{Fragile(1), Fragile(2), Fragile(3)};
    for (int budget = 0; budget < 3; ++budget) {
        SCOPED_TRACE(budget);
        TestHeap heap;
        Fragile::copiesLeft = budget;
        EXPECT_THROW(FixedVector<Fragile>(source.begin(), source.end()), std::runtime_error);
        Fragile::copiesLeft = budget;
        EXPECT_THROW(FixedVector<Fragile>(3, source[0]), std::runtime_error);
        EXPECT_EQ(heap.requestSizes(),
                  (std::vector<std::size_t>{3 * sizeof(Fragile), 3 * sizeof(Fragile)}));
        EXPECT_EQ(heap.outstanding(), 0u);
    }
    Fragile::copiesLeft = 3;
    const FixedVector<Fragile> copied(source.begin(), source.end());
    EXPECT_EQ(copied[2].value, 3);
}

// A random-access range that claims 2^62 elements without holding any.
class HugeRange {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = double;
    using difference_type = std::ptrdiff_t;
    using pointer = const double*;
    using reference = const double&;

    explicit HugeRange(difference_type at) : at_(at) {}
    reference operator*() const { return value_; }
    HugeRange& operator++() {
        ++at_;
        return *this;
    }
    HugeRange& operator--() {
        --at_;
        return *this;
    }
    HugeRange& operator+=(difference_type k) {
        at_ += k;
        return *this;
    }
    friend difference_type operator-(const HugeRange& a, const HugeRange& b) {
        return a.at_ - b.at_;
    }
    friend bool operator!=(const HugeRange& a, const HugeRange& b) { return a.at_ != b.at_; }

private:
    difference_type at_;
    double value_ = 0.0;
};

TEST(FixedVectorValues, ARangeBeyondTheLongestVectorIsALengthErrorBeforeTheHeap) {
    TestHeap heap;
    EXPECT_THROWS_LENGTH_ERROR(
        FixedVector<double>(HugeRange(0), HugeRange(std::ptrdiff_t{1} << 62)));
    EXPECT_TRUE(heap.events().empty());
}

// The length error is one object of the library's, thrown by copy: the
// header's inline code and the library's builders throw copies that share
// its message, so what() is the same pointer every time.
TEST(LengthError, EveryThrowSharesTheLibraryObjectsMessage) {
    const auto whatOf = [](const auto& operation) -> const char* {
        try {
            operation();
        } catch (const std::length_error& e) {
            return e.what();
        }
        return nullptr;
    };
    const char* const fromHeader =
        whatOf([] { static_cast<void>(FixedVector<double>(~std::size_t{0}, 0.0)); });
    const char* const fromLibrary =
        whatOf([] { static_cast<void>(simulation_base::zero_pattern(1, ~std::uint64_t{0})); });
    ASSERT_NE(fromHeader, nullptr);
    EXPECT_STREQ(fromHeader, "vector<T> too long");
    EXPECT_EQ(fromHeader, fromLibrary);
    EXPECT_EQ(fromHeader, whatOf([] { static_cast<void>(FixedVector<float>(~std::size_t{0})); }));
}

// std::move names a copy for all three types: the source keeps its storage
// and the target takes a block of its own. swap exchanges the storage and
// asks the heap for nothing.
TEST(Moves, AMoveCopiesAndSwapHandsStorageOverWithoutTheHeap) {
    FixedVector<double> vector = doubles({1, 2, 3});
    SparsityPattern pattern = makePattern(3, 2, {0, 2, 1}, {0, 2, 3});
    Tspan span(doubles({0, 1, 2}));
    const double* const vectorBlock = vector.data();
    const std::int64_t* const patternRows = pattern.ir().data();
    const double* const spanPoints = span.data();

    TestHeap heap;
    const FixedVector<double> movedVector = std::move(vector);  // NOLINT: the point of the test
    const SparsityPattern movedPattern = std::move(pattern);    // NOLINT
    const Tspan movedSpan = std::move(span);                    // NOLINT
    EXPECT_EQ(heap.requestSizes(), (std::vector<std::size_t>{24, 24, 24, 24}));
    EXPECT_EQ(vector.data(), vectorBlock);  // NOLINT(bugprone-use-after-move): still there
    EXPECT_EQ(contents(vector), contents(movedVector));
    EXPECT_EQ(pattern, movedPattern);          // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(span.size(), movedSpan.size());  // NOLINT(bugprone-use-after-move)

    heap.clearEvents();
    FixedVector<double> otherVector = doubles({9});
    SparsityPattern otherPattern = makePattern(1, 1, {0}, {0, 1});
    Tspan otherSpan(5.0);
    const std::size_t requestsBefore = heap.requestCount();
    const std::size_t releasesBefore = heap.releaseCount();
    using std::swap;
    swap(vector, otherVector);
    swap(pattern, otherPattern);
    swap(span, otherSpan);
    EXPECT_EQ(heap.requestCount(), requestsBefore);
    EXPECT_EQ(heap.releaseCount(), releasesBefore);
    EXPECT_EQ(otherVector.data(), vectorBlock);
    EXPECT_EQ(otherPattern.ir().data(), patternRows);
    EXPECT_EQ(otherPattern.m(), 3u);
    EXPECT_EQ(otherPattern.nnz(), 3u);
    EXPECT_EQ(pattern.m(), 1u);
    EXPECT_TRUE(pattern.isFull());
    EXPECT_FALSE(otherPattern.isFull());
    EXPECT_EQ(otherSpan.data(), spanPoints);
    EXPECT_EQ(span.size(), 2u);
    EXPECT_EQ(span.last(), 5.0);
}

}  // namespace
