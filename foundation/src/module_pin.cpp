// SPDX-License-Identifier: Apache-2.0
// Keeps the DLL this file is built into loaded until the process ends.
//
// The libraries keep process-lifetime state (the default heap, never
// destroyed; the kernels' dispatch table, filled once) and hand out objects
// that point into their code and data: blocks that only their heap can
// release, exceptions whose virtual tables and message identifiers they hold.
// A plugin that brought a DLL in and is freed must not take the DLL with it,
// or every such object left with the host points into unmapped memory. ELF
// libraries are linked with -z nodelete for the same reason; a DLL pins
// itself while it is being loaded. Pinning needs no other module and cannot
// fail in a way that anything here could mend, so its result is not looked at.
#if defined(_WIN32)
#include <windows.h>

namespace {

struct PinThisModule {
    PinThisModule() noexcept {
        HMODULE module = nullptr;
        static_cast<void>(GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
            reinterpret_cast<LPCWSTR>(this), &module));
    }
};

// Constructed while the DLL is attached to the process, before any of its
// objects can be handed out.
const PinThisModule pin;

}  // namespace
#endif
