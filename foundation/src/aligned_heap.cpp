// SPDX-License-Identifier: Apache-2.0
#include "vantor/aligned_heap.hpp"

#include <cstdlib>

namespace vantor {
namespace {

// The default heap is the base class itself; this only makes it constructible.
class system_aligned_heap final : public aligned_heap {
public:
    constexpr system_aligned_heap() noexcept = default;
};

// Holds the default heap without ever destroying it: the union's destructor
// does nothing, so blocks can still be released while other modules' static
// objects are destroyed at exit. Constant-initialised, so it is ready before
// any dynamic initialisation in any module runs.
union default_heap_holder {
    constexpr default_heap_holder() noexcept : heap() {}
    ~default_heap_holder() {}
    system_aligned_heap heap;
};

default_heap_holder default_heap;

}  // namespace

aligned_heap* aligned_heap::instance = &default_heap.heap;

aligned_heap::~aligned_heap() = default;

// Blocks from the C library's aligned allocation. posix_memalign takes any
// size (aligned_alloc wants a multiple of the alignment), so a block is
// exactly as large as asked for and a memory checker sees an overrun of one
// byte. The C library does its own locking.
void* aligned_heap::allocate(std::size_t bytes) {
    void* block = nullptr;
    if (posix_memalign(&block, alignment, bytes == 0 ? 1 : bytes) != 0) return nullptr;
    return block;
}

void aligned_heap::release(void* block) { std::free(block); }

aligned_heap* aligned_heap::set_instance(aligned_heap* heap) noexcept {
    aligned_heap* previous = instance;
    instance = heap;
    return previous;
}

const char* bad_alloc_impl::what() const noexcept { return "vantor::bad_alloc: out of memory"; }

boost::exception_detail::clone_impl<bad_alloc_impl> bad_alloc() {
    return boost::exception_detail::clone_impl<bad_alloc_impl>(bad_alloc_impl());
}

}  // namespace vantor
