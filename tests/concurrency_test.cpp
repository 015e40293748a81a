// SPDX-License-Identifier: Apache-2.0
// Several threads at once build, copy, assign, compare and destroy vectors,
// patterns and spans of their own; they share only the process-wide heap.
// The threads leave a start gate together, so each allocator's element limit
// (computed on first use and kept) is first asked for by all of them at the
// same moment, and so is the library's own copy of it for the element types
// it uses inside. Every result is checked against values the thread knows.
//
// The tsan preset builds this with ThreadSanitizer, which reports any data
// race; in the other builds it checks the same results, cheaply.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/fixed_vector.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "test_names.hpp"
#include "test_values.hpp"
#include "vantor/aligned_heap.hpp"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 200;
constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();

// Element types that nothing else in this program uses, so the first call of
// their max_size() is the threads' own.
template <std::size_t Bytes>
struct Payload {
    unsigned char bytes[Bytes];
};

// Opens once every thread has arrived.
class StartGate {
public:
    explicit StartGate(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> waiting_;
};

// Collects what one thread found wrong; read by the main thread after join.
class Findings {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok && text_.empty()) text_ = what;
        if (!ok) ++count_;
    }
    std::string summary() const {
        return count_ == 0 ? std::string() : std::to_string(count_) + " wrong, first: " + text_;
    }

private:
    std::string text_;
    int count_ = 0;
};

// The first thing each thread does once the gate opens: the first use of the
// element limit of types nothing else uses, and of double, int64_t and
// int16_t both here and inside the library (a span's points, a pattern's
// vectors, the union's 16-bit markers).
void firstUseOfElementLimits(Findings& found) {
    found.expect(aligned_allocator<Payload<24>>().max_size() == kSizeMax / 24, "Payload<24>");
    found.expect(FixedVector<Payload<40>>(0).max_size() == kSizeMax / 40, "Payload<40>");
    found.expect(FixedVector<double>(3, 1.0).max_size() == kSizeMax / 8, "double");
    found.expect(FixedVector<std::int64_t>(3, 1).max_size() == kSizeMax / 8, "int64_t");
    found.expect(FixedVector<std::int16_t>(3, 1).max_size() == kSizeMax / 2, "int16_t");
    found.expect(Tspan(0.0, 1.0).last() == 1.0, "the library's first span");
    found.expect(SparsityPattern(2, 1, indices({1}), indices({0, 1})).nnz() == 1,
                 "the library's first pattern");
    found.expect(combine_pattern_eye(simulation_base::zero_pattern(3, 2)).nnz() == 2,
                 "the library's first markers");
}

// Vectors whose length and contents depend on the thread and the round.
void vectorRound(int thread, int round, Findings& found) {
    const std::size_t length = 1 + static_cast<std::size_t>(thread + round) % 17;
    const double value = thread * 1000.0 + round;
    FixedVector<double> v(length, value);
    const FixedVector<double> copy(v);
    FixedVector<double> target(length + 3, -1.0);
    target = copy;
    found.expect(target == v && copy == v, "vector copy or assignment differs");
    found.expect(target.data() != v.data(), "assignment shared a block");
    v[length - 1] = value + 0.5;
    found.expect(v != copy && contents(copy) == std::vector<double>(length, value),
                 "a copy changed with its source");
    FixedVector<std::int64_t> w(length, thread);
    w = FixedVector<std::int64_t>(length + 1, round);
    found.expect(contents(w) == std::vector<std::int64_t>(length + 1, round),
                 "assignment from a temporary");
}

// A pattern with thread-specific rows: column 0 holds rows 0 and thread + 1,
// column 1 holds row `round % (thread + 2)`.
void patternRound(int thread, int round, Findings& found) {
    const auto m = static_cast<std::uint64_t>(thread + 2);
    const std::int64_t row = round % (thread + 2);
    const std::vector<std::int64_t> ir = {0, thread + 1, row};
    const std::vector<std::int64_t> jc = {0, 2, 3};
    const SparsityPattern p(m, 2, indices(ir), indices(jc));
    found.expect(p.m() == m && p.n() == 2 && p.nnz() == 3 && !p.isFull(), "pattern fields");
    found.expect(contents(p.ir()) == ir && contents(p.jc()) == jc, "pattern vectors");
    const SparsityPattern copy(p);
    SparsityPattern target(1, 1, indices({0}), indices({0, 1}));
    target = copy;
    found.expect(target == p && copy == p, "pattern copy or assignment differs");
    const SparsityPattern other(m, 2, indices({0, thread + 1}), indices({0, 2, 2}));
    found.expect(other != p, "patterns of other rows compare equal");

    // The builders and unions on the same shapes.
    found.expect(combine_patterns(other, p) == p, "union with a superset");
    std::vector<std::int64_t> withDiagonal = {0, thread + 1};
    if (row < 1) withDiagonal.insert(withDiagonal.end(), {row, 1});
    if (row == 1) withDiagonal.push_back(1);
    if (row > 1) withDiagonal.insert(withDiagonal.end(), {1, row});
    const auto nnz = static_cast<std::int64_t>(withDiagonal.size());
    found.expect(combine_pattern_eye(p) ==
                     SparsityPattern(m, 2, indices(withDiagonal), indices({0, 2, nnz})),
                 "union with the diagonal");
    found.expect(simulation_base::zero_pattern(m, 2) ==
                     SparsityPattern(m, 2, indices({}), indices({0, 0, 0})),
                 "zero_pattern");
    const SparsityPattern full = simulation_base::full_pattern(m, 2);
    found.expect(full.isFull() && full.nnz() == 2 * m, "full_pattern");
    found.expect(combine_patterns(p, full) == full, "union with a full pattern");
    const SparsityPattern eye = simulation_base::eye_pattern(m);
    found.expect(eye.nnz() == m && !eye.isFull(), "eye_pattern");
    found.expect(simulation_base::testing::throwsMessage(
                     [&] {
                         SparsityPattern(m, 2, indices({1, 0}), indices({0, 2, 2}));
                     },
                     id::kSparsityPatternRowIndexNotIncreasingOrder),
                 "a rejection in a thread");
}

// A backwards span whose points depend on the thread and the round.
void spanRound(int thread, int round, Findings& found) {
    const double start = thread * 100.0 + round;
    FixedVector<double> points(3 + static_cast<std::size_t>(round % 4), 0.0);
    for (std::size_t i = 0; i < points.size(); ++i) points[i] = start - static_cast<double>(i);
    const Tspan span(points);
    const double end = points[points.size() - 1];
    found.expect(span.first() == start && span.last() == end && span.direction() == -1.0 &&
                     span.distance() == start - end,
                 "span accessors");
    const Tspan copy(span);
    Tspan target(start, start + 1.0);
    target = copy;
    const FixedVector<double>& view = target;
    found.expect(view == points && view.data() != points.data(), "span copy or assignment");
    found.expect(simulation_base::testing::throwsMessage([&] { Tspan(start, start); },
                                                         id::kTspanTimePointsNotUnique),
                 "a rejected span in a thread");
}

void work(int thread, StartGate& gate, Findings& found) {
    gate.arriveAndWait();
    firstUseOfElementLimits(found);
    for (int round = 0; round < kRounds; ++round) {
        vectorRound(thread, round, found);
        patternRound(thread, round, found);
        spanRound(thread, round, found);
    }
}

TEST(Concurrency, ThreadsWorkOnTheirOwnObjectsAtOnce) {
    StartGate gate(kThreads);
    std::vector<Findings> found(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(work, t, std::ref(gate), std::ref(found[static_cast<std::size_t>(t)]));
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(found[static_cast<std::size_t>(t)].summary(), "");
    }
}

// A heap that forwards everything to the one it was built over, so blocks may
// go back while either is installed; it counts what passes through it.
class ForwardingHeap final : public vantor::aligned_heap {
public:
    explicit ForwardingHeap(vantor::aligned_heap* next) : next_(next) {}
    void* allocate(std::size_t bytes) override {
        calls_.fetch_add(1, std::memory_order_relaxed);
        return next_->allocate(bytes);
    }
    void release(void* block) override { next_->release(block); }
    int calls() const { return calls_.load(); }

private:
    vantor::aligned_heap* next_;
    std::atomic<int> calls_{0};
};

// One thread installs a heap and restores the previous one, over and over,
// while the others allocate: reading the instance races with installing it
// unless both are atomic (ThreadSanitizer reports the race otherwise).
TEST(Concurrency, HeapIsInstalledWhileOthersAllocate) {
    vantor::aligned_heap* const original = vantor::aligned_heap::get_instance();
    ForwardingHeap forwarding(original);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread installer([&] {
        while (!done.load()) {
            vantor::aligned_heap* const previous = vantor::aligned_heap::set_instance(&forwarding);
            if (previous != original) ++wrong;
            std::this_thread::yield();
            if (vantor::aligned_heap::set_instance(original) != &forwarding) ++wrong;
        }
    });
    std::vector<std::thread> users;
    for (int t = 0; t < kThreads; ++t) {
        users.emplace_back([&, t] {
            // At least until some request has gone through the installed heap.
            for (int round = 0; round < 20 * kRounds || forwarding.calls() == 0; ++round) {
                const FixedVector<double> v(1 + static_cast<std::size_t>(round % 7), t);
                if (v[0] != t) ++wrong;
            }
        });
    }
    for (std::thread& user : users) user.join();
    done = true;
    installer.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(vantor::aligned_heap::get_instance(), original);
}

}  // namespace
