// SPDX-License-Identifier: Apache-2.0
#include "vantor/aligned_heap.hpp"

#include <atomic>
#include <cstddef>

#include "heap_policy.hpp"
#include "system_memory.hpp"

namespace vantor {
namespace {

// Every request and release goes to the heap's policy (heap_policy.hpp),
// which decides where a block comes from and where it goes back.
class system_aligned_heap final : public aligned_heap {
public:
    constexpr system_aligned_heap() noexcept = default;
    void* allocate(std::size_t bytes) override { return detail::default_policy.take(bytes); }
    void release(void* block) override {
        if (block != nullptr) detail::default_policy.give_back(block);
    }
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

std::atomic<aligned_heap*> aligned_heap::instance{&default_heap.heap};

aligned_heap::~aligned_heap() = default;

void* aligned_heap::allocate(std::size_t bytes) {
    return detail::system_memory::c_library_allocate(bytes, alignment);
}

void aligned_heap::release(void* block) { detail::system_memory::c_library_release(block); }

aligned_heap* aligned_heap::set_instance(aligned_heap* heap) noexcept {
    return instance.exchange(heap, std::memory_order_acq_rel);
}

const char* bad_alloc_impl::what() const noexcept { return "vantor::bad_alloc: out of memory"; }

boost::exception_detail::clone_impl<bad_alloc_impl> bad_alloc() {
    return boost::exception_detail::clone_impl<bad_alloc_impl>(bad_alloc_impl());
}

}  // namespace vantor
