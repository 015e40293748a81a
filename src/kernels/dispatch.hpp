// SPDX-License-Identifier: Apache-2.0
// The dispatch table: for each operation of list.hpp, the function of the
// path that the running CPU takes for it (dispatch.cpp).
//
// Private to the library; its sources call the operations through it:
//   kernels::dispatch().divide(x, y, n);
#ifndef SIMULATION_BASE_SRC_KERNELS_DISPATCH_HPP
#define SIMULATION_BASE_SRC_KERNELS_DISPATCH_HPP

#include <atomic>

#include "kernels/list.hpp"

namespace simulation_base::kernels {

// The running CPU's table once chosen, null before (dispatch.cpp).
extern std::atomic<const Path*> chosenTable;

// Chooses the running CPU's table and publishes it in chosenTable.
const Path& chooseTable() noexcept;

// The table for the running CPU, chosen on the first call. Lock-free and
// safe anywhere: in a signal handler that lands during another call, in the
// child of a fork taken while another thread chooses, before main. Inline,
// so that a call costs one load of chosenTable.
inline const Path& dispatch() noexcept {
    const Path* table = chosenTable.load(std::memory_order_acquire);
    if (__builtin_expect(table != nullptr, 1)) return *table;
    return chooseTable();
}

}  // namespace simulation_base::kernels

#endif  // SIMULATION_BASE_SRC_KERNELS_DISPATCH_HPP
