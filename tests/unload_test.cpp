// SPDX-License-Identifier: Apache-2.0
// A host that loads a plugin linked to the library, keeps the exceptions the
// library threw through it, unloads the plugin and then still uses them.
//
// The library keeps process-lifetime state (the default heap is never
// destroyed, the kernels' dispatch table is filled once), and a kept exception points
// into it: its what() text, virtual table, type information and destructor
// all live in the library. So both libraries are linked never to be unloaded;
// dlclose of the plugin must leave them in place. This host links neither
// library: they arrive with the plugin, as in a host that knows nothing of
// them. It reaches the non-virtual members of MessageException through the
// foundation's exported symbols, looked up while the plugin holds it loaded,
// as code of the host that called them would.
//
// Each scenario runs in a child process of its own (a death test), so every
// one starts with neither library loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include <boost/exception/exception.hpp>

#include "vantor/message_exception.hpp"

namespace {

const char kRejection[] = "simulation_base:types:Tspan:TimePointsNotUnique";
const char kOutOfMemory[] = "vantor::bad_alloc: out of memory";

/// Ends the child: status 0 when `failure` is empty, else 1 with the
/// failure on stderr, where the death test shows it.
[[noreturn]] void finish(const std::string& failure) {
    if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
    std::fflush(stderr);
    std::_Exit(failure.empty() ? 0 : 1);
}

std::exception_ptr raise(void* plugin, const char* entry) {
    void* const symbol = dlsym(plugin, entry);
    if (symbol == nullptr) return nullptr;
    try {
        reinterpret_cast<void (*)()>(symbol)();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

using Identifier = const char* (*)(const vantor::MessageException*);
using CopyConstructor = void (*)(vantor::MessageException*, const vantor::MessageException*);

std::string loadRaiseUnloadUse(int mode) {
    void* const plugin = dlopen(SIMULATION_BASE_UNLOAD_PLUGIN, RTLD_NOW | mode);
    if (plugin == nullptr) return std::string("dlopen of the plugin: ") + dlerror();
    std::exception_ptr rejection = raise(plugin, "plugin_raise_rejection");
    std::exception_ptr outOfMemory = raise(plugin, "plugin_raise_out_of_memory");
    if (!rejection || !outOfMemory) return "the plugin did not throw";

    void* const foundation = dlopen(SIMULATION_BASE_FOUNDATION_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (foundation == nullptr) return "the foundation library is not loaded with the plugin";
    const auto identifier = reinterpret_cast<Identifier>(
        dlsym(foundation, "_ZNK6vantor16MessageException10identifierEv"));
    const auto copyConstruct = reinterpret_cast<CopyConstructor>(
        dlsym(foundation, "_ZN6vantor16MessageExceptionC1ERKS0_"));
    if (identifier == nullptr || copyConstruct == nullptr) return "foundation symbols missing";
    dlclose(foundation);

    if (dlclose(plugin) != 0) return std::string("dlclose of the plugin: ") + dlerror();

    // Everything below touches the libraries: it crashes if they went with
    // the plugin.
    std::string failure;
    try {
        std::rethrow_exception(rejection);
    } catch (const std::exception& e) {
        const auto& kept = static_cast<const vantor::MessageException&>(e);
        if (std::strcmp(e.what(), kRejection) != 0) failure += "what() of the kept rejection; ";
        if (identifier(&kept) != e.what()) failure += "identifier() of the kept rejection; ";
        alignas(vantor::MessageException) unsigned char storage[sizeof(vantor::MessageException)];
        auto* const copy = reinterpret_cast<vantor::MessageException*>(storage);
        copyConstruct(copy, &kept);
        const std::exception* const asException = copy;
        if (std::strcmp(asException->what(), kRejection) != 0) failure += "what() of a copy; ";
        asException->~exception();  // virtual: the library's destructor
    }
#if !defined(_LIBCPP_VERSION)
    // libc++ matches a catch by the address of the type information.
    // clone_base is defined in Boost's headers, so the host has a copy of its
    // type information and the library another, and a host that links
    // neither library does not export its copy for the library to share:
    // under libc++ this catch cannot match, whatever the library does.
    try {
        std::rethrow_exception(outOfMemory);
    } catch (const boost::exception_detail::clone_base& e) {
        const boost::exception_detail::clone_base* const copy = e.clone();
        const auto* const asBadAlloc = dynamic_cast<const std::bad_alloc*>(copy);
        if (asBadAlloc == nullptr || std::strcmp(asBadAlloc->what(), kOutOfMemory) != 0) {
            failure += "what() of a copy of the out-of-memory exception; ";
        }
        delete copy;
    }
#endif
    try {
        std::rethrow_exception(outOfMemory);
    } catch (const std::bad_alloc& e) {
        if (std::strcmp(e.what(), kOutOfMemory) != 0)
            failure += "what() of the kept out-of-memory exception; ";
    }
    rejection = nullptr;  // the last references: both objects are destroyed here
    outOfMemory = nullptr;
    return failure;
}

class Unload : public ::testing::TestWithParam<int> {};

TEST_P(Unload, KeptExceptionsOutliveThePlugin) {
    EXPECT_EXIT(finish(loadRaiseUnloadUse(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, Unload, ::testing::Values(RTLD_LOCAL, RTLD_GLOBAL),
                         [](const ::testing::TestParamInfo<int>& mode) {
                             return std::string(mode.param == RTLD_LOCAL ? "local" : "global");
                         });

}  // namespace
