// SPDX-License-Identifier: Apache-2.0
/// \file
/// The exception for rejected input: a message identifier and four arguments.
#ifndef VANTOR_MESSAGE_EXCEPTION_HPP
#define VANTOR_MESSAGE_EXCEPTION_HPP

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "vantor/exception.hpp"
#include "vantor/export.hpp"

namespace vantor {

/// Reports input that a function rejects. The identifier names the condition
/// ("component:area:class:condition"); turning it into message text is the
/// business of whoever catches the exception.
///
/// Copying never throws: the four argument strings live in one immutable block
/// that copies share.
class VANTOR_EXPORT MessageException : public AttributedException {
public:
    /// REQUIRES: `identifier` is a NUL-terminated string of static storage
    /// duration; it is kept as a pointer, not copied.
    /// Throws std::bad_alloc when the argument block cannot be allocated.
    /// Four empty arguments need no block: they share one that is never
    /// freed, so such an exception is built without the free store.
    MessageException(const char* identifier, const std::string& arg1, const std::string& arg2,
                     const std::string& arg3, const std::string& arg4);
    ///@{
    /// Copies share the argument block: no allocation, never a throw.
    MessageException(const MessageException&) noexcept;
    MessageException& operator=(const MessageException&) noexcept;
    ///@}
    ~MessageException() override;

    /// The very pointer that was given to the constructor, so a handler may
    /// compare it with a library's identifier constant as well as by text.
    const char* identifier() const noexcept;

    /// Argument `index` (0 to 3) as given to the constructor.
    /// Throws std::out_of_range for any other index.
    const std::string& argument(std::size_t index) const;

    /// The identifier text; there is no message catalogue here.
    const char* what() const noexcept override;

    /// The number of arguments every MessageException carries.
    static constexpr std::size_t argument_count = 4;

private:
    using Arguments = std::array<std::string, argument_count>;

    const char* identifier_;
    std::shared_ptr<const Arguments> arguments_;
};

}  // namespace vantor

#endif  // VANTOR_MESSAGE_EXCEPTION_HPP
