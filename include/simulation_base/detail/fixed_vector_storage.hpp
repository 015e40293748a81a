// SPDX-License-Identifier: Apache-2.0
// The storage machinery behind FixedVector (simulation_base/fixed_vector.hpp):
// how a block is obtained with no pass over it, filled with one value and
// released. A caller never names anything here; fixed_vector.hpp is the
// interface.
#ifndef SIMULATION_BASE_DETAIL_FIXED_VECTOR_STORAGE_HPP
#define SIMULATION_BASE_DETAIL_FIXED_VECTOR_STORAGE_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "simulation_base/export.hpp"

/// The few lines that decide between an element loop for short vectors and
/// a call for long ones are inlined at every optimisation level: a call of
/// its own would cost a short vector more than its elements do (GCC's -O1
/// inlines only functions called once). Undefined again at the end of
/// fixed_vector.hpp.
#define SIMULATION_BASE_SMALL_PATH inline __attribute__((always_inline))

namespace simulation_base {

template <class T>
class aligned_allocator;

namespace detail {

/// Throws std::length_error with what() "vector<T> too long": the error of
/// an element count beyond the longest vector. Compiled in the library, so a
/// caller's module holds no state of its own for it: the exception object is
/// built once per process in storage that is never destroyed (the library
/// builds it while it is loaded, before a caller can have exhausted the free
/// store), and each throw is a copy of it, which shares its message instead
/// of allocating one. So the error arrives as itself when the free store is
/// exhausted, at any time once the library is loaded, static destructors at
/// exit included.
[[noreturn]] SIMULATION_BASE_EXPORT void throwVectorTooLong();

/// Whether It is a forward iterator (or better) whose elements build a T:
/// what FixedVector's range constructor takes. An integer is no iterator,
/// so FixedVector<long>(3, 7) stays the count-and-value constructor.
template <class It, class T, class = void>
struct IsForwardRangeOf : std::false_type {};
template <class It, class T>
struct IsForwardRangeOf<It, T, std::void_t<typename std::iterator_traits<It>::iterator_category>>
    : std::bool_constant<std::is_convertible_v<typename std::iterator_traits<It>::iterator_category,
                                               std::forward_iterator_tag> &&
                         std::is_constructible_v<T, typename std::iterator_traits<It>::reference>> {
};

/// Stores the `size` bytes at `value` in each of the `count` elements of
/// `block`: memset when those bytes are all equal, else the CPU's fastest
/// pattern store. REQUIRES: block holds count * size bytes (count * size does
/// not overflow), and value does not lie within it.
SIMULATION_BASE_EXPORT void fillStorage(void* block, const void* value, std::size_t size,
                                        std::size_t count) noexcept;

/// Up to this many elements the inline code fills or copies element by
/// element, cheaper than a call for short vectors.
inline constexpr std::size_t kInlineElements = 8;

/// Elements whose bytes FixedVector fills and copies as raw storage, leaving
/// the element constructors aside: copying such an element is copying its
/// bytes, and such an element exists as soon as its storage does, so it may
/// be left unwritten until the caller writes it.
template <class T>
inline constexpr bool kRawStorage = std::is_trivially_copyable_v<T>;

/// The argument with which aligned_allocator<T>::construct leaves an element
/// as the heap delivered it, so that the standard vector obtains a block of
/// the right length without a pass over it. Only this exact type selects
/// that construct: an argument that merely converts to it is constructed
/// from as the standard allocator would.
struct LeaveUninitialized {
    /// Declared only, never defined: libc++ takes a range only when an
    /// element can be built from its values, and asks that of the type
    /// before it builds anything; aligned_allocator::construct takes the
    /// argument itself and builds nothing, so no element is ever made from
    /// one (a use would fail to link).
    template <class U>
    operator U() const noexcept;  // NOLINT(google-explicit-constructor)
};

/// Whether `Argument` is the one argument that leaves an element unwritten.
template <class Argument>
inline constexpr bool kLeavesUninitialized =
    std::is_same_v<std::remove_cv_t<std::remove_reference_t<Argument>>, LeaveUninitialized>;

/// A run of `count` LeaveUninitialized arguments as a random-access range:
/// the standard vector takes its length from the distance (one block, of
/// exactly that length) and "constructs" each element from an argument; that
/// loop does nothing and the compiler drops it at -O2 (at -O1 GCC keeps it
/// as an empty loop: see uninitializedStorage below).
class UninitializedElements {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = LeaveUninitialized;
    using difference_type = std::ptrdiff_t;
    using pointer = const LeaveUninitialized*;
    using reference = LeaveUninitialized;

    constexpr UninitializedElements() noexcept = default;
    constexpr explicit UninitializedElements(std::size_t index) noexcept : index_(index) {}

    constexpr LeaveUninitialized operator*() const noexcept { return {}; }
    constexpr LeaveUninitialized operator[](difference_type) const noexcept { return {}; }
    constexpr UninitializedElements& operator++() noexcept { return *this += 1; }
    constexpr UninitializedElements& operator--() noexcept { return *this -= 1; }
    constexpr UninitializedElements operator++(int) noexcept {
        UninitializedElements before = *this;
        ++*this;
        return before;
    }
    constexpr UninitializedElements operator--(int) noexcept {
        UninitializedElements before = *this;
        --*this;
        return before;
    }
    constexpr UninitializedElements& operator+=(difference_type step) noexcept {
        index_ += static_cast<std::size_t>(step);
        return *this;
    }
    constexpr UninitializedElements& operator-=(difference_type step) noexcept {
        index_ -= static_cast<std::size_t>(step);
        return *this;
    }
    friend constexpr UninitializedElements operator+(UninitializedElements it,
                                                     difference_type step) noexcept {
        return it += step;
    }
    friend constexpr UninitializedElements operator-(UninitializedElements it,
                                                     difference_type step) noexcept {
        return it -= step;
    }
    friend constexpr difference_type operator-(UninitializedElements a,
                                               UninitializedElements b) noexcept {
        return static_cast<difference_type>(a.index_ - b.index_);
    }
    friend constexpr bool operator==(UninitializedElements a, UninitializedElements b) noexcept {
        return a.index_ == b.index_;
    }
    friend constexpr bool operator!=(UninitializedElements a, UninitializedElements b) noexcept {
        return a.index_ != b.index_;
    }
    friend constexpr bool operator<(UninitializedElements a, UninitializedElements b) noexcept {
        return a.index_ < b.index_;
    }
    friend constexpr bool operator>(UninitializedElements a, UninitializedElements b) noexcept {
        return b < a;
    }
    friend constexpr bool operator<=(UninitializedElements a, UninitializedElements b) noexcept {
        return !(b < a);
    }
    friend constexpr bool operator>=(UninitializedElements a, UninitializedElements b) noexcept {
        return !(a < b);
    }

private:
    std::size_t index_ = 0;
};

/// Whether every byte of a T belongs to its value: no padding, whose bytes
/// are unset and must not steer the fill (fillStorage looks at the value's
/// bytes to choose memset; a memory checker rightly reports a choice made on
/// unset bytes). float and double have no padding but several
/// representations of one value, which the standard trait counts against them.
template <class T>
inline constexpr bool kEveryByteIsValue = std::has_unique_object_representations_v<T> ||
                                          std::is_same_v<T, float> || std::is_same_v<T, double>;

/// `count` copies of `value` at `out`, for raw-storage elements. The value is
/// copied first, so a value that is an element of the same block is safe.
/// Elements with padding are copied as they are, the first one onto the rest
/// in doubling steps, looking at no byte.
template <class T>
SIMULATION_BASE_SMALL_PATH void fillRaw(T* out, std::size_t count, const T& value) noexcept {
    if (count > kInlineElements) {
        const T copy = value;
        if constexpr (kEveryByteIsValue<T>) {
            fillStorage(out, &copy, sizeof(T), count);
        } else {
            std::memcpy(out, &copy, sizeof(T));
            for (std::size_t done = 1; done < count;) {
                const std::size_t step = done < count - done ? done : count - done;
                std::memcpy(out + done, out, step * sizeof(T));
                done += step;
            }
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = value;
}

/// The standard vector that FixedVector<T> holds.
template <class T>
using Storage = std::vector<T, aligned_allocator<T>>;

///@{
/// A block of exactly `count` elements, none written yet, for the element
/// types of the library's own vectors. Compiled in the library: there the
/// standard vector's construction loop, which does nothing for
/// LeaveUninitialized, is dropped; in a caller's translation unit GCC's -O1
/// keeps it as an empty loop of `count` steps (and -Og too), which costs a
/// caller's build or copy several times the fill itself: bench_consumer_o1
/// measures it. The pointer only selects the element type.
/// REQUIRES: count <= Storage<T>().max_size().
SIMULATION_BASE_EXPORT Storage<double> uninitializedStorage(std::size_t count, const double*);
SIMULATION_BASE_EXPORT Storage<std::int64_t> uninitializedStorage(std::size_t count,
                                                                  const std::int64_t*);
SIMULATION_BASE_EXPORT Storage<std::int16_t> uninitializedStorage(std::size_t count,
                                                                  const std::int16_t*);
///@}

///@{
/// Releases the block of `storage`, leaving it empty. Compiled in the library
/// for the same reason: the standard vector's destructor runs a loop of
/// trivial destructions that GCC's -O1 keeps in a caller's translation unit.
SIMULATION_BASE_EXPORT void releaseStorage(Storage<double>& storage) noexcept;
SIMULATION_BASE_EXPORT void releaseStorage(Storage<std::int64_t>& storage) noexcept;
SIMULATION_BASE_EXPORT void releaseStorage(Storage<std::int16_t>& storage) noexcept;
///@}

/// Whether the library builds and releases blocks of T (the overloads above).
template <class T>
inline constexpr bool kStorageInLibrary =
    std::is_same_v<T, double> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::int16_t>;

/// A block of exactly `count` elements, none written yet, built inline.
/// REQUIRES: aligned_allocator is complete where this is instantiated.
template <class T>
SIMULATION_BASE_SMALL_PATH Storage<T> uninitializedStorageInline(std::size_t count) {
    return Storage<T>(UninitializedElements(0), UninitializedElements(count));
}

/// `count` elements, none written yet: through the library for its own
/// element types above the inline limit, else inline.
template <class T>
SIMULATION_BASE_SMALL_PATH Storage<T> uninitializedBlock(std::size_t count) {
    if constexpr (kStorageInLibrary<T>) {
        if (count > kInlineElements)
            return uninitializedStorage(count, static_cast<const T*>(nullptr));
    }
    return uninitializedStorageInline<T>(count);
}

/// Releases the block of `storage` as its destructor would, through the
/// library for its own element types above the inline limit (the destructor
/// then finds it empty).
template <class T>
SIMULATION_BASE_SMALL_PATH void releaseBlock(Storage<T>& storage) noexcept {
    if constexpr (kStorageInLibrary<T>) {
        if (storage.size() > kInlineElements) releaseStorage(storage);
    }
}

}  // namespace detail
}  // namespace simulation_base

#endif  // SIMULATION_BASE_DETAIL_FIXED_VECTOR_STORAGE_HPP
