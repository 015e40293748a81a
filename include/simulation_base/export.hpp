// SPDX-License-Identifier: Apache-2.0
/// \file
/// Symbol visibility of simulation_base_types.
///
/// The library is built with hidden visibility: only declarations marked
/// SIMULATION_BASE_EXPORT are part of its dynamic interface.
#ifndef SIMULATION_BASE_EXPORT_HPP
#define SIMULATION_BASE_EXPORT_HPP

#if defined(_WIN32)
#define SIMULATION_BASE_EXPORT
#else
/// Default visibility for one declaration of the library's interface.
#define SIMULATION_BASE_EXPORT __attribute__((visibility("default")))
#endif

#endif  // SIMULATION_BASE_EXPORT_HPP
