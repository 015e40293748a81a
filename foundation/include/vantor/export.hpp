// SPDX-License-Identifier: Apache-2.0
/// \file
/// Symbol visibility of the foundation library.
///
/// The library is built with hidden visibility; only what carries VANTOR_EXPORT
/// is part of its dynamic interface. Exception classes carry it too, so that
/// their type information is shared and a caller can catch them by exact type.
/// On Windows the same declarations are exported from the DLL while it is
/// built (vantor_foundation_EXPORTS, set by CMake) and imported by its
/// callers; a static build defines VANTOR_STATIC for itself and every caller
/// (the CMake and pkg-config packages carry it), so nothing is imported.
#ifndef VANTOR_EXPORT_HPP
#define VANTOR_EXPORT_HPP

#if !defined(_WIN32)
/// Part of the foundation library's interface: default visibility for one
/// declaration (on Windows: exported from the DLL, imported by its callers).
#define VANTOR_EXPORT __attribute__((visibility("default")))
#elif defined(VANTOR_STATIC)
#define VANTOR_EXPORT
#elif defined(vantor_foundation_EXPORTS)
#define VANTOR_EXPORT __declspec(dllexport)
#else
#define VANTOR_EXPORT __declspec(dllimport)
#endif

#endif  // VANTOR_EXPORT_HPP
