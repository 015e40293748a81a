// SPDX-License-Identifier: Apache-2.0
// The static data members of the exported classes, defined once in the
// library. In C++17 a static constexpr member is an inline variable that every
// module may emit for itself; on ELF that is what a caller uses, but a Windows
// caller of the DLL reaches every member of a dllimport class through the
// DLL's export table, and the DLL exports such a member only where one of its
// own translation units defines it. Without these definitions a caller that
// binds a reference to a constant (a const std::size_t& parameter, std::min)
// fails to link. The redeclarations change nothing on other systems, so they
// are left to Windows.
#include "vantor/aligned_heap.hpp"
#include "vantor/message_exception.hpp"

#if defined(_WIN32)
namespace vantor {

constexpr std::size_t aligned_heap::alignment;
constexpr std::size_t MessageException::argument_count;

}  // namespace vantor
#endif
