// SPDX-License-Identifier: Apache-2.0
/// \file
/// Symbol visibility of simulation_base_types.
///
/// The library is built with hidden visibility: only declarations marked
/// SIMULATION_BASE_EXPORT are part of its dynamic interface. On Windows the
/// same declarations are exported from the DLL while it is built
/// (simulation_base_types_EXPORTS, set by CMake) and imported by its callers;
/// a static build defines SIMULATION_BASE_STATIC for itself and every caller
/// (the CMake and pkg-config packages carry it), so nothing is imported.
#ifndef SIMULATION_BASE_EXPORT_HPP
#define SIMULATION_BASE_EXPORT_HPP

#if !defined(_WIN32)
/// Part of the library's interface: default visibility for one declaration
/// (on Windows: exported from the DLL, imported by its callers).
#define SIMULATION_BASE_EXPORT __attribute__((visibility("default")))
#elif defined(SIMULATION_BASE_STATIC)
#define SIMULATION_BASE_EXPORT
#elif defined(simulation_base_types_EXPORTS)
#define SIMULATION_BASE_EXPORT __declspec(dllexport)
#else
#define SIMULATION_BASE_EXPORT __declspec(dllimport)
#endif

#endif  // SIMULATION_BASE_EXPORT_HPP
