// SPDX-License-Identifier: Apache-2.0
/// \file
/// Symbol visibility of the foundation library.
///
/// The library is built with hidden visibility; only what carries VANTOR_EXPORT
/// is part of its dynamic interface. Exception classes carry it too, so that
/// their type information is shared and a caller can catch them by exact type.
#ifndef VANTOR_EXPORT_HPP
#define VANTOR_EXPORT_HPP

#if defined(_WIN32)
#define VANTOR_EXPORT
#else
/// Default visibility for one declaration of the foundation library's interface.
#define VANTOR_EXPORT __attribute__((visibility("default")))
#endif

#endif  // VANTOR_EXPORT_HPP
