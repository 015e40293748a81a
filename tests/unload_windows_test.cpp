// SPDX-License-Identifier: Apache-2.0
// A host that loads a plugin DLL linked to the library, keeps a block of the
// library's heap (a vector's storage) and an exception the library threw
// through the plugin, frees the plugin and then still uses both.
//
// This host links neither library: they arrive with the plugin, as in a host
// that knows nothing of them. Each DLL pins itself while it is loaded, so
// freeing the plugin must leave both in place; without that, the block's
// release and the exception's what() would run code that is gone. Each test
// runs in a process of its own (ctest), which starts with neither DLL loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <exception>

#include "vantor/aligned_heap.hpp"

namespace {

const wchar_t kFoundation[] = L"libvantor_foundation.dll";
const wchar_t kLibrary[] = L"libsimulation_base_types.dll";

template <class Function>
Function entry(HMODULE plugin, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(plugin, name)));
}

std::exception_ptr raise(HMODULE plugin, const char* name) {
    const auto raiseIt = entry<void (*)()>(plugin, name);
    if (raiseIt == nullptr) return nullptr;
    try {
        raiseIt();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(Unload, BlocksAndExceptionsOutliveThePlugin) {
    ASSERT_EQ(GetModuleHandleW(kFoundation), nullptr) << "the host must not load the library";
    const HMODULE plugin = LoadLibraryA(SIMULATION_BASE_UNLOAD_PLUGIN);
    ASSERT_NE(plugin, nullptr) << "LoadLibrary of the plugin: error " << GetLastError();

    const auto defaultHeap = entry<vantor::aligned_heap* (*)()>(plugin, "plugin_default_heap");
    ASSERT_NE(defaultHeap, nullptr);
    vantor::aligned_heap* const heap = defaultHeap();
    constexpr std::size_t kElements = 1000;
    auto* const block = static_cast<double*>(heap->allocate(kElements * sizeof(double)));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < kElements; ++i) block[i] = static_cast<double>(i);
    std::exception_ptr rejection = raise(plugin, "plugin_raise_rejection");
    ASSERT_TRUE(rejection);

    ASSERT_TRUE(FreeLibrary(plugin));
    EXPECT_NE(GetModuleHandleW(kFoundation), nullptr) << "the foundation DLL went with the plugin";
    EXPECT_NE(GetModuleHandleW(kLibrary), nullptr) << "the library DLL went with the plugin";
    // Everything below runs code and reads data of the two DLLs.
    if (GetModuleHandleW(kFoundation) == nullptr || GetModuleHandleW(kLibrary) == nullptr) return;
    try {
        std::rethrow_exception(rejection);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "simulation_base:types:Tspan:TimePointsNotUnique");
    }
    rejection = nullptr;  // the last reference: the library's destructor runs
    EXPECT_EQ(block[kElements - 1], static_cast<double>(kElements - 1));
    heap->release(block);
}

}  // namespace
