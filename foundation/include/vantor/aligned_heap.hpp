// SPDX-License-Identifier: Apache-2.0
/// \file
/// The process-wide aligned heap and its out-of-memory exception.
#ifndef VANTOR_ALIGNED_HEAP_HPP
#define VANTOR_ALIGNED_HEAP_HPP

#include <atomic>
#include <cstddef>
#include <new>

#include <boost/exception/exception.hpp>

#include "vantor/export.hpp"

namespace vantor {

/// A source of 64-byte-aligned blocks. One instance serves the whole process;
/// every module allocates from and releases to the instance that
/// get_instance() returns at the time of the call.
///
/// The default instance exists before any static object of any module is
/// constructed and is never destroyed, is thread-safe, and returns nullptr,
/// never throws, when memory is exhausted.
///
/// The default instance keeps recently released blocks of 32 KiB or more,
/// up to 32 of them and a byte budget (64 MiB unless the environment variable
/// VANTOR_HEAP_CACHE_BYTES, read once on first use, gives another: decimal
/// bytes with an optional K, M or G suffix, 0 for none), and hands them out
/// again for requests of a fitting size, so large temporaries do not fault
/// their pages in again each time. Such a block may be somewhat larger than
/// asked for. These blocks are mapped straight from the operating system and
/// unmapped when they leave the cache (evicted, or left unused while 256
/// others were kept), so the memory goes back to the system and none of them
/// holds back the C library's heap. At most a quarter of the system's limit
/// of mappings per process are held at once; beyond it, or when the system
/// refuses a mapping, large blocks come from the C library. Any request that
/// fails first gives every kept block back and is tried once more. A second
/// release of a block that the cache keeps, or of one unmapped and covered
/// since by other memory, stops the process with a message on the standard
/// error stream. When the running process is under AddressSanitizer,
/// ThreadSanitizer, MemorySanitizer or valgrind, whatever this library was
/// built with, the budget is 0 unless the variable sets one, so the checker
/// sees every block go back to the C library (under AddressSanitizer kept
/// blocks are poisoned when the variable turns the cache on). A child
/// process forked while another thread is inside the cache can allocate.
class VANTOR_EXPORT aligned_heap {
public:
    /// Every block starts on a boundary of this many bytes.
    static constexpr std::size_t alignment = 64;

    virtual ~aligned_heap();

    /// A block of at least `bytes` bytes, or nullptr when none can be supplied.
    /// Never throws. This base implementation takes blocks of exactly `bytes`
    /// bytes from the C library's aligned allocation.
    virtual void* allocate(std::size_t bytes);

    /// Gives back a block that allocate() returned. A null block is ignored.
    /// REQUIRES: `block` came from allocate() of this heap and is released once.
    /// A heap that overrides release() must not throw from it either: it runs
    /// from noexcept code (the deallocation of every vector, destructors).
    virtual void release(void* block);

    /// The process-wide heap; never null. An acquire load: a heap installed
    /// by another thread is seen fully built.
    static aligned_heap* get_instance() noexcept {
        return instance.load(std::memory_order_acquire);
    }

    /// Installs `heap` as the process-wide heap and returns the previous one.
    /// For hosts and tests. A heap installed while blocks are outstanding must
    /// be able to release them, typically by forwarding to the heap it replaced.
    /// REQUIRES: `heap` is not null and outlives its installation.
    ///
    /// Installing is atomic (a release store), so a thread may install a heap
    /// while others allocate. A block goes back to the heap installed when it
    /// is released, not to the one that handed it out: install a heap before
    /// the first block that it must see and restore the previous one after the
    /// last, or make it forward what it did not hand out.
    static aligned_heap* set_instance(aligned_heap* heap) noexcept;

protected:
    constexpr aligned_heap() noexcept = default;
    ///@{
    /// Protected: a heap is copied only as part of a derived heap.
    aligned_heap(const aligned_heap&) = default;
    aligned_heap& operator=(const aligned_heap&) = default;
    ///@}

private:
    static std::atomic<aligned_heap*> instance;
};

/// The out-of-memory error: a std::bad_alloc that the foundation library
/// throws wrapped in Boost.Exception's cloning wrapper.
class VANTOR_EXPORT bad_alloc_impl : public std::bad_alloc {
public:
    /// "vantor::bad_alloc: out of memory".
    const char* what() const noexcept override;
};

/// The out-of-memory exception object, to be thrown by value. It can be caught
/// as clone_impl<bad_alloc_impl>, bad_alloc_impl, std::bad_alloc,
/// std::exception or boost::exception_detail::clone_base.
VANTOR_EXPORT boost::exception_detail::clone_impl<bad_alloc_impl> bad_alloc();

}  // namespace vantor

#endif  // VANTOR_ALIGNED_HEAP_HPP
