// SPDX-License-Identifier: Apache-2.0
// A plugin as a host loads it: linked to the library, it calls the library
// and lets the library's two kinds of error out to the host. Both are raised
// inside the library, so the exception objects (their type information,
// virtual tables, destructors and what() texts) belong to the library, not
// to this plugin.
#include <cstddef>

#include "simulation_base/tspan.hpp"
#include "vantor/aligned_heap.hpp"

#if defined(_WIN32)
#define PLUGIN_ENTRY extern "C" __declspec(dllexport)
#else
#define PLUGIN_ENTRY extern "C" __attribute__((visibility("default")))
#endif

namespace {

/// Refuses every request while it is installed; removed again on the way
/// out, a throw included. It hands out no block, so it never has to release
/// one of its own.
class RefusingHeap final : public vantor::aligned_heap {
public:
    RefusingHeap() : previous_(vantor::aligned_heap::set_instance(this)) {}
    ~RefusingHeap() override { vantor::aligned_heap::set_instance(previous_); }
    RefusingHeap(const RefusingHeap&) = delete;
    RefusingHeap& operator=(const RefusingHeap&) = delete;

    void* allocate(std::size_t /*bytes*/) override { return nullptr; }
    void release(void* block) override { previous_->release(block); }

private:
    vantor::aligned_heap* previous_;
};

}  // namespace

/// Throws the MessageException for two equal time points.
PLUGIN_ENTRY void plugin_raise_rejection() {
    const simulation_base::Tspan span(1.0, 1.0);
    static_cast<void>(span);
}

/// Throws the out-of-memory exception: the span's storage is refused.
PLUGIN_ENTRY void plugin_raise_out_of_memory() {
    const RefusingHeap heap;
    const simulation_base::Tspan span(0.0, 1.0);
    static_cast<void>(span);
}

/// The process-wide heap, as the library that the plugin brought in has it.
PLUGIN_ENTRY vantor::aligned_heap* plugin_default_heap() {
    return vantor::aligned_heap::get_instance();
}
