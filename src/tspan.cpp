// Tspan: not yet implemented beyond its storage.
#include "simulation_base/tspan.hpp"

namespace simulation_base {

Tspan::Tspan(const Tspan& other) = default;
Tspan::~Tspan() = default;

}  // namespace simulation_base
