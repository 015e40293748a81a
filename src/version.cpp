// SPDX-License-Identifier: Apache-2.0
// The version of the library itself, from the header generated when it was
// configured.
#include "simulation_base/version.hpp"

namespace simulation_base {

const char* version() noexcept { return SIMULATION_BASE_VERSION_STRING; }

int version_number() noexcept { return SIMULATION_BASE_VERSION; }

}  // namespace simulation_base
