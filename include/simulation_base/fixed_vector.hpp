// SPDX-License-Identifier: Apache-2.0
/// \file
/// FixedVector<T>: a vector whose length is set when it is built, stored in one
/// block from the process-wide aligned heap.
///
/// \code{.cpp}
///   FixedVector<double> x(1000, 0.0);     // one heap request of 8000 bytes
///   FixedVector<double> y = x;            // deep copy: a block of its own
///   y[3] = 1.0;                           // unchecked element access
///   x = y;                                // new block first, then the old one is released
///   auto z = FixedVector<double>::for_overwrite(1000);  // nothing written: write, then read
/// \endcode
///
/// A header template: every module builds, copies and destroys vectors with
/// the same inline code, and every block comes from and goes back to the heap
/// that vantor::aligned_heap::get_instance() names at the time. For element
/// types that are trivially copyable the inline code obtains the block and
/// then fills or copies its bytes in one call: memcpy for copies, and for
/// fills a routine of the compiled library (memset for a value whose bytes
/// are all equal, 0.0 among them). So building, filling and copying run at
/// memory speed whatever flags the caller compiles with, where the standard
/// vector's element-by-element loops would run at the caller's flags (scalar
/// at GCC's -O2).
///
/// \par Defaults
/// An entry below states what differs from these: a function has no
/// precondition and makes no heap request, and one declared noexcept never
/// throws.
#ifndef SIMULATION_BASE_FIXED_VECTOR_HPP
#define SIMULATION_BASE_FIXED_VECTOR_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "simulation_base/detail/fixed_vector_storage.hpp"
#include "simulation_base/export.hpp"
#include "vantor/aligned_heap.hpp"

/// The standard library's debug mode gives std::vector, and so FixedVector
/// and every class holding one, another layout. A caller built in that mode
/// against a library built without it (or the other way round) would read
/// the library's vectors through the wrong layout: wrong sizes and results,
/// not an error. The library's build defines SIMULATION_BASE_STDLIB_DEBUG
/// for itself and its users exactly when it is built in debug mode, so a
/// mismatch stops the build here.
#if defined(_GLIBCXX_DEBUG) && !defined(SIMULATION_BASE_STDLIB_DEBUG)
#error "simulation_base was built without the standard library's debug mode: drop _GLIBCXX_DEBUG"
#endif
#if !defined(_GLIBCXX_DEBUG) && defined(SIMULATION_BASE_STDLIB_DEBUG)
#error "simulation_base was built with the standard library's debug mode: define _GLIBCXX_DEBUG"
#endif

namespace simulation_base {

/// The allocator of FixedVector: blocks of exactly count * sizeof(T) bytes from
/// the process-wide aligned heap, aligned as that heap aligns them (64 bytes
/// for the default heap). Stateless; all instances compare equal, so two
/// vectors exchange blocks by swapping pointers.
template <class T>
class aligned_allocator {
    static_assert(alignof(T) <= vantor::aligned_heap::alignment,
                  "aligned_allocator<T>: T needs a stricter alignment than the aligned heap's "
                  "64 bytes; its blocks cannot hold it");

    /// The condition of construct() below, in one readable name.
    template <class Tag>
    using IfTheUnwrittenTag = std::enable_if_t<detail::kLeavesUninitialized<Tag>, int>;

public:
    ///@{
    /// \brief The standard allocator types. Every instance equals every other, so
    /// the allocator travels with the block on copy, move and swap.
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::true_type;
    ///@}

    /// The same allocator for elements of type U.
    template <class U>
    struct rebind {
        using other = aligned_allocator<U>;  ///< The allocator of elements of type U.
    };

    ///@{
    /// \brief Stateless: nothing to initialise or copy.
    /// \remark Cost: constant time.
    constexpr aligned_allocator() noexcept = default;
    template <class U>  // implicit by design, as for every allocator
    constexpr aligned_allocator(const aligned_allocator<U>&) noexcept {}  // NOLINT
    ///@}

    /// The largest element count: the largest size_t divided by sizeof(T),
    /// so count * sizeof(T) never overflows. Computed on first use per element
    /// type and kept.
    /// \remark Cost: constant time.
    size_type max_size() const noexcept {
        static const size_type limit = std::numeric_limits<size_type>::max() / sizeof(T);
        return limit;
    }

    /// A block for `count` elements; nullptr, without a heap call, for 0.
    /// \throws boost::exception_detail::clone_impl<vantor::bad_alloc_impl>
    ///         (vantor::bad_alloc(), a std::bad_alloc) when count exceeds
    ///         max_size(), without a heap request, or when the heap has no block.
    /// \remark Cost: one heap request of count * sizeof(T) bytes; none for 0.
    T* allocate(size_type count) {
        if (count > max_size()) throw vantor::bad_alloc();
        const size_type bytes = count * sizeof(T);
        if (bytes == 0) return nullptr;
        void* block = vantor::aligned_heap::get_instance()->allocate(bytes);
        if (block == nullptr) throw vantor::bad_alloc();
        return static_cast<T*>(block);
    }

    /// Gives a block back to the heap; a null block is ignored. The count is
    /// not needed: the heap knows its blocks.
    /// \pre block is null or came from allocate() of an aligned_allocator.
    /// \remark Cost: one release to the heap; none for a null block.
    void deallocate(T* block, size_type /*count*/) noexcept {
        if (block != nullptr) vantor::aligned_heap::get_instance()->release(block);
    }

    /// Leaves the element at `element` as the block holds it: how
    /// FixedVector<T>::for_overwrite obtains a block without a pass over it.
    /// Chosen only for the library's own tag itself, never for an argument
    /// that merely converts to it, so a range's elements are always built;
    /// every other construction is the standard one (placement new).
    /// \remark Cost: nothing at all.
    template <class U, class Tag, IfTheUnwrittenTag<Tag> = 0>
    void construct(U* /*element*/, Tag&& /*tag*/) noexcept {}
};

///@{
/// \brief All aligned allocators are equal: a block from one is released by any other.
/// \remark Cost: constant time.
template <class T, class U>
constexpr bool operator==(const aligned_allocator<T>&, const aligned_allocator<U>&) noexcept {
    return true;
}
template <class T, class U>
constexpr bool operator!=(const aligned_allocator<T>&, const aligned_allocator<U>&) noexcept {
    return false;
}
///@}

/// A run of elements whose number is fixed at construction. Capacity always
/// equals length; an empty vector holds no block and never called the heap.
/// Copies are deep; nothing inserts, appends or resizes. The length changes
/// only by assignment (the target takes the source's length) and by swap.
///
/// Storage errors: std::length_error ("vector<T> too long") for a count above
/// max_size(), before any heap call; the out-of-memory exception of
/// vantor::bad_alloc() when the heap has no block. Nothing else throws.
///
/// **A move is a copy.** FixedVector has no move constructor or move
/// assignment: a moved-from vector would have to change its length, and a
/// length changes only by assignment and swap. So `std::move(v)` copies all
/// of v (a heap request) and leaves v as it was. To hand a block over
/// without copying, swap: `using std::swap; swap(a, b);` finds the free
/// swap below by argument-dependent lookup, exchanges the two blocks and
/// makes no heap request. A vector returned by value from a function is
/// built in place (C++17 guaranteed copy elision) and is not copied either.
///
/// **Braces do not list values.** `FixedVector<double>{1, 2}` is the
/// count-and-value constructor: one element of value 2.0, not the two
/// values 1 and 2. State values with of(): `FixedVector<double>::of({1, 2})`.
template <class T>
class FixedVector {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, bool>,
                  "FixedVector<bool> is not supported: its storage would pack the elements as "
                  "bits, so data() and operator[] could not return bool pointers and references; "
                  "use FixedVector<char> or FixedVector<std::uint8_t>");
    static_assert(alignof(T) <= vantor::aligned_heap::alignment,
                  "FixedVector<T>: T needs a stricter alignment than the aligned heap's 64 bytes; "
                  "its blocks cannot hold it");
    using storage_type = std::vector<T, aligned_allocator<T>>;
    /// The range constructor's condition, in one readable name.
    template <class It>
    using IfForwardRange = std::enable_if_t<detail::IsForwardRangeOf<It, T>::value, int>;

public:
    ///@{
    /// \brief The standard container types; the iterators are plain pointers.
    using value_type = T;
    using size_type = std::size_t;
    using allocator_type = aligned_allocator<T>;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;
    ///@}

    /// `count` copies of `value`, filled from index 0 upwards.
    /// \throws std::length_error ("vector<T> too long") when count > max_size(),
    ///         before any heap request.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc() when the
    ///         heap has no block.
    /// \remark Cost: one heap request of count * sizeof(T) bytes (none for count 0);
    /// O(count) time.
    explicit FixedVector(size_type count, const T& value = T())
        : data_(make_storage(count, value)) {}

    /// The elements of [first, last), in order, in one block of exactly
    /// std::distance(first, last) * sizeof(T) bytes: the range is measured
    /// first, so a forward iterator (or better) is required; a single-pass
    /// input iterator does not compile, since its count cannot be known
    /// before the one heap request. Each element is built from `*it` as
    /// std::vector builds it, so a range of any type that converts to T
    /// gives every element its converted value.
    ///
    /// Takes part in overload resolution only when ForwardIt is a forward
    /// iterator whose elements build a T. Integers are no iterators:
    /// `FixedVector<long>(3, 7)` is still three elements of value 7.
    /// \pre [first, last) is a valid range.
    /// \throws std::length_error ("vector<T> too long") when the range holds
    ///         more than max_size() elements, before any heap request.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc() when the
    ///         heap has no block.
    /// \throws any exception that building a T from an element throws; strong
    ///         guarantee: the elements built so far are destroyed and the
    ///         block is released.
    /// \remark Cost: one pass to measure (constant time for random-access
    /// iterators), one to copy; one heap request, none for an empty range.
    template <class ForwardIt, IfForwardRange<ForwardIt> = 0>
    FixedVector(ForwardIt first, ForwardIt last) : data_(make_range_storage(first, last)) {}

    /// A vector holding `values`, in order: `FixedVector<double>::of({1.0, 2.0})`.
    /// Named, so that braces keep meaning count and value for callers who
    /// rely on them. Returned by value and built in place: no copy.
    /// \throws std::length_error, std::bad_alloc as the range constructor.
    /// \remark Cost: one heap request of values.size() * sizeof(T) bytes (none for
    /// an empty list) and one pass over the values.
    static FixedVector of(std::initializer_list<T> values) {
        return FixedVector(values.begin(), values.end());
    }

    /// A vector of `count` elements none of which is written: the block
    /// holds whatever bytes the heap delivered (a block the heap reuses holds
    /// its previous owner's), until the caller writes each element. For code
    /// that writes every element before any is read, so the block is not
    /// filled twice: `auto v = FixedVector<double>::for_overwrite(n);`
    /// then `v[i] = ...` for every i.
    ///
    /// Allowed only for trivially copyable T (arithmetic types, and structs and
    /// arrays of them): such an element exists as soon as its storage does,
    /// and no constructor runs, a default member initialiser included.
    /// Other element types do not compile.
    /// \pre every element is written before it is read; reading one before
    ///      that gives an indeterminate value (a memory checker reports it).
    /// \throws std::length_error, std::bad_alloc as the count-and-value constructor.
    /// \remark Cost: one heap request of count * sizeof(T) bytes (none for count 0);
    /// constant time besides: no byte of the block is touched.
    /// (A member template, so that an explicit instantiation of
    /// FixedVector<std::string> and the like does not instantiate it.)
    template <class U = T>
    static FixedVector for_overwrite(size_type count) {
        static_assert(std::is_same_v<U, T> && detail::kRawStorage<U>,
                      "FixedVector<T>::for_overwrite: only trivially copyable elements can be "
                      "left unwritten");
        return FixedVector(Unwritten{}, count);
    }

    /// A deep copy in a block of its own.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc() when the
    ///         heap has no block.
    /// \remark Cost: one heap request of size() * sizeof(T) bytes (none for an empty
    /// source); O(size()) time.
    FixedVector(const FixedVector& other) : data_(copy_storage(other.data_)) {}

    /// Copy-and-swap: the new block is obtained before the old one is
    /// released, so when the copy fails the target is unchanged (strong
    /// guarantee). Self-assignment does nothing and allocates nothing.
    /// \throws std::bad_alloc the out-of-memory exception of vantor::bad_alloc() when the
    ///         heap has no block; the target is unchanged.
    /// \remark Cost: one heap request of other.size() * sizeof(T) bytes (none for an
    /// empty source or self-assignment), then one release of the old block;
    /// O(other.size()) time.
    FixedVector& operator=(const FixedVector& other) {
        if (this != &other) {
            FixedVector copy(other);
            swap(copy);
        }
        return *this;
    }

    /// Destroys the elements and releases the block.
    /// \remark Cost: one release to the heap (none when empty);
    /// never throws.
    ~FixedVector() { detail::releaseBlock(data_); }

    /// Exchanges lengths, elements and blocks; no copy, no heap call.
    /// \remark Cost: constant time.
    void swap(FixedVector& other) noexcept { data_.swap(other.data_); }

    /// Stores `value` in every element, from index 0 upwards; no heap call.
    /// \throws any exception that assigning a T throws; arithmetic types never throw.
    /// \remark Cost: O(size()) time.
    void fill(const T& value) {
        if constexpr (detail::kRawStorage<T>) {
            detail::fillRaw(data_.data(), data_.size(), value);
        } else {
            std::fill(data_.begin(), data_.end(), value);
        }
    }

    /// The number of elements, fixed at construction.
    /// \remark Cost: constant time.
    size_type size() const noexcept { return data_.size(); }
    /// True when size() is 0; such a vector holds no block.
    /// \remark Cost: constant time.
    bool empty() const noexcept { return data_.empty(); }
    /// The largest count a vector of T can be built with: the allocator's max_size().
    /// \remark Cost: constant time.
    size_type max_size() const noexcept { return allocator_type().max_size(); }

    ///@{
    /// \brief Element `index`, by reference.
    /// \pre index < size(); not tested.
    /// \remark Cost: constant time.
    T& operator[](size_type index) noexcept { return data_[index]; }
    const T& operator[](size_type index) const noexcept { return data_[index]; }
    ///@}

    ///@{
    /// \brief The first or the last element, by reference.
    /// \pre !empty(); not tested.
    /// \remark Cost: constant time.
    T& front() noexcept { return data_.front(); }
    const T& front() const noexcept { return data_.front(); }
    T& back() noexcept { return data_.back(); }
    const T& back() const noexcept { return data_.back(); }
    ///@}

    ///@{
    /// \brief The block's address; nullptr when empty.
    ///
    /// \remark Cost: constant time.
    T* data() noexcept { return data_.data(); }
    const T* data() const noexcept { return data_.data(); }
    ///@}

    ///@{
    /// \brief Pointers to the first element and one past the last; equal when empty.
    /// \remark Cost: constant time.
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    ///@}

private:
    /// Selects the constructor behind for_overwrite.
    struct Unwritten {};
    FixedVector(Unwritten, size_type count) : data_(make_unfilled_storage(count)) {}

    /// The length test comes first, so an oversized count never reaches the
    /// heap. The standard vector caps its own length below max_size() (at
    /// PTRDIFF_MAX / sizeof(T)); a count between the two is still asked of the
    /// heap, which cannot supply that much address space: its answer is the
    /// out-of-memory exception.
    static void check_count(size_type count) {
        allocator_type allocator;
        if (count > allocator.max_size()) detail::throwVectorTooLong();
        if (count > storage_type().max_size()) {
            T* block = allocator.allocate(count);  // throws when the heap returns null
            allocator.deallocate(block, count);
            throw vantor::bad_alloc();
        }
    }

    static storage_type make_storage(size_type count, const T& value) {
        check_count(count);
        if constexpr (detail::kRawStorage<T>) {
            storage_type storage = uninitialized_storage(count);
            detail::fillRaw(storage.data(), count, value);
            return storage;
        } else {
            // Reserved, then filled, for the reason make_range_storage gives:
            // one copy of `value` per element, in index order, into a block
            // the standard vector owns throughout.
            storage_type storage;
            storage.reserve(count);  // one heap request, none for 0
            for (size_type i = 0; i < count; ++i) storage.push_back(value);
            return storage;
        }
    }

    /// One block of exactly `count` elements, none written yet; for
    /// raw-storage elements only. REQUIRES: count <= storage_type().max_size().
    /// The length tests of make_storage, then a block none of whose elements
    /// is written.
    static storage_type make_unfilled_storage(size_type count) {
        check_count(count);
        return uninitialized_storage(count);
    }

    SIMULATION_BASE_SMALL_PATH static storage_type uninitialized_storage(size_type count) {
        return detail::uninitializedBlock<T>(count);
    }

    /// The source's elements in a block of their own: its bytes, for
    /// raw-storage elements, else the standard vector's copy.
    SIMULATION_BASE_SMALL_PATH static storage_type copy_storage(const storage_type& source) {
        if constexpr (detail::kRawStorage<T>) {
            const size_type count = source.size();
            storage_type storage = uninitialized_storage(count);
            if (count <= detail::kInlineElements) {
                for (size_type i = 0; i < count; ++i) storage[i] = source[i];
            } else {
                std::memcpy(storage.data(), source.data(), count * sizeof(T));
            }
            return storage;
        } else {
            return source;
        }
    }

    /// The range constructor's storage, with the same length tests as
    /// make_storage. The block is reserved first, exactly `count` elements,
    /// and then filled, so the standard vector owns the block while the
    /// elements are built: when one throws, the built ones are destroyed and
    /// the vector's destructor releases the block, whatever the standard
    /// library (libc++ before 15 leaks the block when an element of its
    /// range constructor throws).
    template <class ForwardIt>
    static storage_type make_range_storage(ForwardIt first, ForwardIt last) {
        const auto count = static_cast<size_type>(std::distance(first, last));
        check_count(count);
        storage_type storage;
        storage.reserve(count);  // one heap request, none for 0
        storage.insert(storage.end(), first, last);
        return storage;
    }

    storage_type data_;
};

/// True when the lengths are equal and the elements are equal pair by pair,
/// compared from index 0 upwards and stopping at the first difference.
/// Vectors of different lengths are unequal without any element being read.
/// \remark Cost: O(size()) time at most. Never throws
/// for arithmetic types.
template <class T>
bool operator==(const FixedVector<T>& a, const FixedVector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

/// The negation of a == b.
/// \remark Cost: as operator==; never throws for arithmetic types.
template <class T>
bool operator!=(const FixedVector<T>& a, const FixedVector<T>& b) {
    return !(a == b);
}

/// a.swap(b): no copy, no heap call. Found by argument-dependent lookup, so
/// `using std::swap; swap(a, b);` and the standard algorithms pick it.
/// This, not std::move, hands a vector's block over (a move copies).
/// \remark Cost: constant time.
template <class T>
void swap(FixedVector<T>& a, FixedVector<T>& b) noexcept {
    a.swap(b);
}

}  // namespace simulation_base

#undef SIMULATION_BASE_SMALL_PATH

#endif  // SIMULATION_BASE_FIXED_VECTOR_HPP
