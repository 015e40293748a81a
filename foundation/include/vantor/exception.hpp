// SPDX-License-Identifier: Apache-2.0
/// \file
/// Root of the engine's exception hierarchy.
///
/// \code{.unparsed}
///   std::exception
///     vantor::Exception            (copy constructor protected: never thrown as such)
///       vantor::AttributedException
///         vantor::MessageException (see message_exception.hpp)
/// \endcode
#ifndef VANTOR_EXCEPTION_HPP
#define VANTOR_EXCEPTION_HPP

#include <exception>

#include "vantor/export.hpp"

namespace vantor {

/// Base of every exception that the engine throws for its own reasons.
class VANTOR_EXPORT Exception : public std::exception {
public:
    ~Exception() override;
    /// "vantor::Exception".
    const char* what() const noexcept override;

protected:
    Exception() noexcept;
    ///@{
    /// Protected: an Exception is copied only as part of a derived object.
    Exception(const Exception&) noexcept;
    Exception& operator=(const Exception&) noexcept;
    ///@}
};

/// An exception that carries attributes describing what went wrong. The
/// attributes themselves belong to the derived classes.
class VANTOR_EXPORT AttributedException : public Exception {
public:
    /// Copying never throws.
    AttributedException(const AttributedException&) noexcept;
    ~AttributedException() override;
    /// "vantor::AttributedException".
    const char* what() const noexcept override;

protected:
    AttributedException() noexcept;
    /// Protected: assigned only as part of a derived object.
    AttributedException& operator=(const AttributedException&) noexcept;
};

}  // namespace vantor

#endif  // VANTOR_EXCEPTION_HPP
