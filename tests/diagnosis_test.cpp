// SPDX-License-Identifier: Apache-2.0
// The non-throwing diagnoses of SparsityPattern and Tspan: where the first
// fault lies, and agreement with what the constructors throw on every input
// of the fuzz corpora and on mutations of them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "expectations.hpp"
#include "simulation_base/sparsity_pattern.hpp"
#include "simulation_base/tspan.hpp"
#include "sparsity_pattern_input.hpp"
#include "test_names.hpp"
#include "test_values.hpp"
#include "tspan_input.hpp"
#include "vantor/message_exception.hpp"

namespace {

namespace fuzz = simulation_base::fuzz;

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kNone = SparsityPattern::Diagnosis::kNone;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PatternFault {
    const char* name;
    std::uint64_t m, n;
    std::vector<std::int64_t> ir, jc;
    const char* identifier;
    std::uint64_t column, position;
};

// One row per kind of place: the whole input, an entry of jc, an entry of
// ir; faults late in the input, so a position of 0 cannot pass by chance.
// clang-format off
const PatternFault kPatternFaults[] = {
    {"jc length", 2, 2, {}, {0, 0}, id::kSparsityPatternColumnIndexVectorInconsistentLength, kNone, kNone},
    {"ir length", 2, 1, {0, 1, 0}, {0, 2}, id::kSparsityPatternRowIndexVectorTooLong, kNone, kNone},
    {"jc[0]", 2, 1, {}, {1, 1}, id::kSparsityPatternColumnIndexNotStartingWithZero, kNone, 0},
    {"jc decreasing at column 2", 3, 3, {0, 1}, {0, 1, 2, 1}, id::kSparsityPatternColumnIndexDecreasingOrder, 2, 3},
    {"jc beyond ir at column 1", 3, 2, {0, 1}, {0, 1, 3}, id::kSparsityPatternColumnIndexTooLarge, 1, 2},
    {"row m in column 1", 3, 2, {0, 1, 2, 3}, {0, 2, 4}, id::kSparsityPatternRowIndexInvalid, 1, 3},
    {"row -1 after an empty column", 3, 3, {0, -1}, {0, 1, 1, 2}, id::kSparsityPatternRowIndexInvalid, 2, 1},
    {"repeated row in column 1", 4, 2, {0, 1, 2, 2}, {0, 1, 4}, id::kSparsityPatternRowIndexNotIncreasingOrder, 1, 3},
};
// clang-format on

TEST(Diagnosis, PatternNamesTheColumnAndPositionOfTheFirstFault) {
    for (const PatternFault& row : kPatternFaults) {
        SCOPED_TRACE(row.name);
        const FixedVector<std::int64_t> ir = indices(row.ir);
        const FixedVector<std::int64_t> jc = indices(row.jc);
        TestHeap heap;
        const SparsityPattern::Diagnosis d = SparsityPattern::diagnose(row.m, row.n, ir, jc);
        EXPECT_EQ(heap.requestCount(), 0u);
        EXPECT_FALSE(d.valid());
        EXPECT_EQ(d.identifier, row.identifier);
        EXPECT_EQ(d.column, row.column);
        EXPECT_EQ(d.position, row.position);
    }
    const SparsityPattern::Diagnosis ok =
        SparsityPattern::diagnose(3, 2, indices({0, 2, 1}), indices({0, 2, 3}));
    EXPECT_TRUE(ok.valid());
    EXPECT_EQ(ok.identifier, nullptr);
    EXPECT_EQ(ok.column, kNone);
    EXPECT_EQ(ok.position, kNone);
}

TEST(Diagnosis, TspanNamesThePointThatEndsTheFirstFailingStep) {
    const struct {
        const char* name;
        std::vector<double> points;
        const char* identifier;
        std::size_t index;
    } rows[] = {
        {"empty", {}, id::kTspanTimePointsTooFew, Tspan::Diagnosis::kNone},
        {"one point", {1}, id::kTspanTimePointsTooFew, Tspan::Diagnosis::kNone},
        {"repeat at point 3", {0, 1, 2, 2, 3}, id::kTspanTimePointsNotUnique, 3},
        {"turn at point 4", {0, 1, 2, 3, 2.5, 4}, id::kTspanTimePointsNotMonotonic, 4},
        {"NaN at point 1 between rising ends", {0, kNaN, 2}, id::kTspanTimePointsNotMonotonic, 1},
        {"valid", {3, 2, 1}, nullptr, Tspan::Diagnosis::kNone},
        // The NaN sends the scan to the ordered loop, which finds no fault.
        {"valid, a NaN between falling ends", {2, kNaN, 0}, nullptr, Tspan::Diagnosis::kNone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const FixedVector<double> points = doubles(row.points);
        TestHeap heap;
        const Tspan::Diagnosis d = Tspan::diagnose(points);
        EXPECT_EQ(heap.requestCount(), 0u);
        EXPECT_EQ(d.identifier, row.identifier);
        EXPECT_EQ(d.valid(), row.identifier == nullptr);
        EXPECT_EQ(d.index, row.index);
    }
}

// kNone is the largest index in both diagnoses, of one type: a caller may
// compare a field with UINT64_MAX or SIZE_MAX, or use it as either.
TEST(Diagnosis, NoneIsTheLargestIndexInBoth) {
    static_assert(std::is_same<decltype(Tspan::Diagnosis::index),
                               decltype(SparsityPattern::Diagnosis::position)>::value,
                  "the two diagnoses index with one type");
    constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
    const SparsityPattern::Diagnosis tooLong =
        SparsityPattern::diagnose(2, 1, indices({0, 1, 0}), indices({0, 2}));
    EXPECT_EQ(tooLong.identifier, id::kSparsityPatternRowIndexVectorTooLong);
    EXPECT_EQ(tooLong.column, kLargest);
    EXPECT_EQ(tooLong.position, kLargest);
    const Tspan::Diagnosis tooFew = Tspan::diagnose(doubles({1.0}));
    EXPECT_EQ(tooFew.identifier, id::kTspanTimePointsTooFew);
    EXPECT_EQ(tooFew.index, kLargest);
    EXPECT_EQ(tooFew.index, std::numeric_limits<std::size_t>::max());
}

// What a constructor threw: the identifier, or nullptr when it succeeded.
template <class Construct>
const char* thrownIdentifier(Construct construct) {
    try {
        construct();
    } catch (const vantor::MessageException& e) {
        return e.identifier();
    }
    return nullptr;
}

std::vector<Bytes> corpus(const char* target) {
    std::vector<Bytes> inputs;
    const std::filesystem::path dir = std::filesystem::path(SIMULATION_BASE_FUZZ_CORPUS) / target;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream file(entry.path(), std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return inputs;
}

// Each corpus input, then variants with one byte changed: each byte in turn
// set to a few values chosen to hit the decoders' special ranges (small
// steps, extremes, raw values). Deterministic, so a failure replays.
std::vector<Bytes> withMutations(const std::vector<Bytes>& seeds) {
    static constexpr std::uint8_t kValues[] = {0x00, 0x01, 0x03, 0x07, 0x80,
                                               0xDF, 0xE5, 0xF3, 0xFF};
    std::vector<Bytes> inputs = seeds;
    for (const Bytes& seed : seeds) {
        for (std::size_t i = 0; i < seed.size() && i < 48; ++i) {
            for (std::uint8_t value : kValues) {
                Bytes variant = seed;
                variant[i] = value;
                inputs.push_back(variant);
            }
        }
    }
    return inputs;
}

// The property: for every input the diagnosis names exactly what the
// constructor throws, and is valid exactly when the constructor succeeds.
TEST(Diagnosis, PatternAgreesWithTheConstructorOnTheFuzzCorpus) {
    const std::vector<Bytes> seeds = corpus("sparsity_pattern");
    ASSERT_FALSE(seeds.empty());
    std::size_t rejected = 0;
    std::size_t accepted = 0;
    for (const Bytes& bytes : withMutations(seeds)) {
        fuzz::ByteReader in(bytes.data(), bytes.size());
        const fuzz::Input input = fuzz::decodeInput(in);
        const FixedVector<std::int64_t> ir = indices(input.ir);
        const FixedVector<std::int64_t> jc = indices(input.jc);
        const char* const thrown =
            thrownIdentifier([&] { static_cast<void>(SparsityPattern(input.m, input.n, ir, jc)); });
        const SparsityPattern::Diagnosis d = SparsityPattern::diagnose(input.m, input.n, ir, jc);
        ASSERT_EQ(d.identifier, thrown) << "m " << input.m << ", n " << input.n;
        (thrown == nullptr ? accepted : rejected) += 1;
    }
    // The corpus reaches both outcomes and, through the mutations, many inputs.
    EXPECT_GT(accepted, 50u) << rejected;
    EXPECT_GT(rejected, 200u) << accepted;
}

TEST(Diagnosis, TspanAgreesWithTheConstructorOnTheFuzzCorpus) {
    const std::vector<Bytes> seeds = corpus("tspan");
    ASSERT_FALSE(seeds.empty());
    std::size_t rejected = 0;
    std::size_t accepted = 0;
    for (const Bytes& bytes : withMutations(seeds)) {
        fuzz::ByteReader in(bytes.data(), bytes.size());
        const FixedVector<double> points = doubles(fuzz::decodePoints(in));
        const char* const thrown = thrownIdentifier([&] { static_cast<void>(Tspan(points)); });
        ASSERT_EQ(Tspan::diagnose(points).identifier, thrown) << "size " << points.size();
        (thrown == nullptr ? accepted : rejected) += 1;
    }
    EXPECT_GT(accepted, 50u) << rejected;
    EXPECT_GT(rejected, 200u) << accepted;
}

}  // namespace
