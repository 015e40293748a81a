// SPDX-License-Identifier: Apache-2.0
// The moves of 64-bit index vectors that the pattern constructor and the
// builders make: copies that check the entries they copy, and the fills of
// the identity's and the full pattern's vectors. Each is written once, as a
// template over an unsigned 64-bit compiler vector type U (GCC and Clang
// vector extensions), which paths.cpp instantiates with each path's width.
//
// Private to the library, included by paths.cpp alone. Written with explicit
// vectors because a compiler at -O2 vectorises none of these loops (GCC 12
// only where the trip count is a multiple of the width): a copy that also
// checks, a running count, and a count that starts again at m are loops of
// one store per element otherwise.
//
// The checks work on the bits, with no comparison: every test is the sign
// bit of a difference that cannot overflow where the test matters, so the
// same few integer operations serve every path, SSE2's (which has no 64-bit
// comparison) included, and nothing branches on the data.
#ifndef SIMULATION_BASE_SRC_KERNELS_INDICES_HPP
#define SIMULATION_BASE_SRC_KERNELS_INDICES_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "kernels/list.hpp"

namespace simulation_base::kernels::index {

#define SIMULATION_BASE_INDEX_MOVE inline __attribute__((always_inline))

template <class U>
constexpr std::size_t kLanes = sizeof(U) / sizeof(std::uint64_t);

// Unaligned loads and stores of index entries through memcpy: one vector
// move each. Vectors go by reference, as in bodies.hpp, so that no function
// passes one in a register whose ABI depends on the instruction set.
template <class U>
SIMULATION_BASE_INDEX_MOVE void load(U& v, const std::int64_t* p) {
    std::memcpy(&v, p, sizeof v);
}
template <class U>
SIMULATION_BASE_INDEX_MOVE void store(std::int64_t* p, const U& v) {
    std::memcpy(p, &v, sizeof v);
}

template <class U>
SIMULATION_BASE_INDEX_MOVE void broadcast(U& v, std::uint64_t value) {
    for (std::size_t k = 0; k < kLanes<U>; ++k) v[k] = value;
}

// before = the entries one place before those of v: the last lane of
// `last` (the vector before v), then v's lanes but its last.
template <class U, std::size_t... I>
SIMULATION_BASE_INDEX_MOVE void entriesBefore(U& before, const U& last, const U& v,
                                              std::index_sequence<I...>) {
    before = __builtin_shufflevector(last, v, (kLanes<U> - 1 + I)...);
}
template <class U>
SIMULATION_BASE_INDEX_MOVE void entriesBefore(U& before, const U& last, const U& v) {
    entriesBefore(before, last, v, std::make_index_sequence<kLanes<U>>());
}

template <class U>
SIMULATION_BASE_INDEX_MOVE std::uint64_t orOfLanes(const U& v) {
    std::uint64_t all = 0;
    for (std::size_t k = 0; k < kLanes<U>; ++k) all |= v[k];
    return all;
}
template <class U>
SIMULATION_BASE_INDEX_MOVE std::uint64_t sumOfLanes(const U& v) {
    std::uint64_t sum = 0;
    for (std::size_t k = 0; k < kLanes<U>; ++k) sum += v[k];
    return sum;
}

// The entry before position i >= 1, as checked: the copy's where there is
// one. (Read from memory rather than from the last vector, which would keep
// every vector of the loop in memory on some paths.)
template <bool kCopy>
SIMULATION_BASE_INDEX_MOVE std::uint64_t lastEntry(const std::int64_t* source,
                                                   const std::int64_t* copy, std::uint64_t i) {
    return static_cast<std::uint64_t>(kCopy ? copy[i - 1] : source[i - 1]);
}

// Copies source[0 .. count - 1] to copy when copy is not null, and checks
// the entries as they are copied: the tests read the very values stored,
// never the source again. kCopy chooses the loop once, outside it.
//
// Column starts: not 0 when some entry is negative or below the entry
// before it. With no entry negative, the step v - before lies in
// (-2^63, 2^63), so its sign bit is the step's sign; a negative entry sets
// the result itself. With jc[0] = 0 this is exactly "jc decreases
// somewhere", since from 0 no entry can turn negative without a decrease.
template <class U, bool kCopy>
SIMULATION_BASE_INDEX_MOVE std::uint64_t checkedColumnStarts(const std::int64_t* source,
                                                             std::int64_t* copy,
                                                             std::uint64_t count) {
    constexpr std::size_t L = kLanes<U>;
    U last;
    broadcast(last, 0);  // before jc[0]: only its sign is tested
    U faults;
    broadcast(faults, 0);
    std::uint64_t i = 0;
    for (; i + L <= count; i += L) {
        U v, before;
        load(v, source + i);
        if (kCopy) store(copy + i, v);
        entriesBefore(before, last, v);
        faults |= v | (v - before);
        last = v;
    }
    std::uint64_t fault = orOfLanes(faults);
    std::uint64_t previous = i == 0 ? 0 : lastEntry<kCopy>(source, copy, i);
    for (; i < count; ++i) {
        const auto v = static_cast<std::uint64_t>(source[i]);
        if (kCopy) copy[i] = source[i];
        fault |= v | (v - previous);
        previous = v;
    }
    return fault >> 63;
}

// Rows: whether some entry lies outside 0 .. m - 1, and the descents, the
// positions k >= 1 with entry k <= entry k - 1. An entry v is in range
// exactly when neither v nor (m - 1) - v is negative: for v >= 0 the
// difference cannot overflow, and a negative v shows its own sign. For
// rows in range, v - before - 1 is negative exactly at a descent and cannot
// overflow; where some row is out of range the count means nothing, and
// the caller does not use it. The entry before the first is taken as -1,
// which no row descends to. REQUIRES: m < 2^63.
template <class U, bool kCopy>
SIMULATION_BASE_INDEX_MOVE scan::RowScan checkedRows(const std::int64_t* source, std::int64_t* copy,
                                                     std::uint64_t count, std::uint64_t m) {
    constexpr std::size_t L = kLanes<U>;
    const std::uint64_t top = m - 1;  // all ones for m = 0, where no row is in range
    U tops, ones, last, outside, descents;
    broadcast(tops, top);
    broadcast(ones, 1);
    broadcast(last, ~std::uint64_t{0});
    broadcast(outside, 0);
    broadcast(descents, 0);
    std::uint64_t i = 0;
    for (; i + L <= count; i += L) {
        U v, before;
        load(v, source + i);
        if (kCopy) store(copy + i, v);
        entriesBefore(before, last, v);
        outside |= v | (tops - v);
        descents += (v - before - ones) >> 63;
        last = v;
    }
    std::uint64_t out = orOfLanes(outside);
    std::uint64_t down = sumOfLanes(descents);
    std::uint64_t previous = i == 0 ? ~std::uint64_t{0} : lastEntry<kCopy>(source, copy, i);
    for (; i < count; ++i) {
        const auto v = static_cast<std::uint64_t>(source[i]);
        if (kCopy) copy[i] = source[i];
        out |= v | (top - v);
        down += (v - previous - 1) >> 63;
        previous = v;
    }
    return scan::RowScan{out >> 63, down};
}

// --- The operations of SIMULATION_BASE_INDEX_LIST (list.hpp). ---

// jc[0 .. count - 1] copied to copy (when not null) and checked: not 0 when
// an entry is negative or below the one before it.
template <class U>
SIMULATION_BASE_INDEX_MOVE std::uint64_t copyColumnStarts(const std::int64_t* jc,
                                                          std::int64_t* copy, std::uint64_t count) {
    if (copy != nullptr) return checkedColumnStarts<U, true>(jc, copy, count);
    return checkedColumnStarts<U, false>(jc, nullptr, count);
}

// ir[0 .. count - 1] copied to copy (when not null) and checked: the rows
// outside 0 .. m - 1 and the descents (scan::RowScan). REQUIRES: m < 2^63.
template <class U>
SIMULATION_BASE_INDEX_MOVE scan::RowScan copyRows(const std::int64_t* ir, std::int64_t* copy,
                                                  std::uint64_t count, std::uint64_t m) {
    if (copy != nullptr) return checkedRows<U, true>(ir, copy, count, m);
    return checkedRows<U, false>(ir, nullptr, count, m);
}

// out[k] = k * step, k = 0 .. count - 1: the identity's rows and column
// starts (step 1), the full pattern's column starts (step m).
// REQUIRES: (count - 1) * step < 2^63.
template <class U>
SIMULATION_BASE_INDEX_MOVE void countUp(std::int64_t* out, std::uint64_t count,
                                        std::uint64_t step) {
    constexpr std::size_t L = kLanes<U>;
    U v, stride;
    for (std::size_t k = 0; k < L; ++k) v[k] = k * step;
    broadcast(stride, L * step);
    std::uint64_t i = 0;
    for (; i + L <= count; i += L) {
        store(out + i, v);
        v += stride;
    }
    for (; i < count; ++i) out[i] = static_cast<std::int64_t>(i * step);
}

// v = v + step, less m where that reaches m. Both terms are below m, so
// one subtraction is enough: t = v + step - m is negative, as signed,
// exactly when no subtraction is due, and then m is added back.
template <class U>
SIMULATION_BASE_INDEX_MOVE void advanceRows(U& v, const U& step, const U& rows, const U& zero) {
    const U t = v + step - rows;
    v = t + (rows & (zero - (t >> 63)));
}

// out[k] = k mod m, k = 0 .. count - 1: the full pattern's rows, 0 .. m - 1
// in every column, written as one run across the columns. The step from
// one vector to the next is a chain of four dependent operations, so four
// vectors a, b, c, d are under way at once, each going 4 * L places, that
// is 4 * L mod m rows, further per step; with one the chain, not the
// stores, would set the pace. REQUIRES: m >= 1, count < 2^63.
template <class U>
SIMULATION_BASE_INDEX_MOVE void repeatRows(std::int64_t* out, std::uint64_t count,
                                           std::uint64_t m) {
    constexpr std::size_t L = kLanes<U>;
    U a, b, c, d, step, rows, zero;
    std::uint64_t row = 0;  // k mod m, counted up without a division
    const auto next = [&row, m] {
        const std::uint64_t r = row;
        row = row + 1 == m ? 0 : row + 1;
        return r;
    };
    for (std::size_t k = 0; k < L; ++k) a[k] = next();
    for (std::size_t k = 0; k < L; ++k) b[k] = next();
    for (std::size_t k = 0; k < L; ++k) c[k] = next();
    for (std::size_t k = 0; k < L; ++k) d[k] = next();
    broadcast(step, row);  // 4 * L mod m
    broadcast(rows, m);
    broadcast(zero, 0);
    std::uint64_t i = 0;
    for (; i + 4 * L <= count; i += 4 * L) {
        store(out + i, a);
        store(out + i + L, b);
        store(out + i + 2 * L, c);
        store(out + i + 3 * L, d);
        advanceRows(a, step, rows, zero);
        advanceRows(b, step, rows, zero);
        advanceRows(c, step, rows, zero);
        advanceRows(d, step, rows, zero);
    }
    row = i < count ? a[0] : 0;
    for (; i < count; ++i) out[i] = static_cast<std::int64_t>(next());
}

#undef SIMULATION_BASE_INDEX_MOVE

}  // namespace simulation_base::kernels::index

#endif  // SIMULATION_BASE_SRC_KERNELS_INDICES_HPP
