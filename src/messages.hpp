// SPDX-License-Identifier: Apache-2.0
// The one function through which the library raises a MessageException
// (src/messages.cpp, beside the identifiers it is given).
#ifndef SIMULATION_BASE_SRC_MESSAGES_HPP
#define SIMULATION_BASE_SRC_MESSAGES_HPP

namespace simulation_base::detail {

// Throws vantor::MessageException built from `identifier`, one of the
// constants of message_identifiers.hpp, and four empty strings.
[[noreturn]] void reject(const char* identifier);

}  // namespace simulation_base::detail

#endif  // SIMULATION_BASE_SRC_MESSAGES_HPP
