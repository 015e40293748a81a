// SPDX-License-Identifier: Apache-2.0
// The length error of FixedVector: one exception object for the process,
// never destroyed, thrown by copy.
#include <new>
#include <stdexcept>

#include "simulation_base/fixed_vector.hpp"

namespace simulation_base::detail {

namespace {

// Storage for the one std::length_error, constant-initialised (zero bytes)
// and trivially destructible: nothing runs at exit or at unload, so no
// order of static destructors or of module unloading can leave a throw
// without its object.
alignas(std::length_error) unsigned char lengthErrorStorage[sizeof(std::length_error)];

// Builds the error in that storage on first use. The guard of the local
// static makes a concurrent first use wait for the one that builds it; the
// pointer itself has no destructor.
const std::length_error& lengthError() {
    static const std::length_error* const error =
        ::new (static_cast<void*>(lengthErrorStorage)) std::length_error("vector<T> too long");
    return *error;
}

// The message is copied from the free store once. Built while the library
// is loaded, it is there before a caller can have exhausted the free store;
// a throw from another module's static constructor that runs earlier
// builds it on demand.
[[maybe_unused]] const bool builtAtLoad = (static_cast<void>(lengthError()), true);

}  // namespace

// A copy of std::length_error shares the message of the original: the throw
// asks the free store for nothing beyond the exception object itself, which
// the C++ runtime takes from its emergency pool when malloc fails.
void throwVectorTooLong() { throw lengthError(); }

}  // namespace simulation_base::detail
