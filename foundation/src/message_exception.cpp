// SPDX-License-Identifier: Apache-2.0
#include "vantor/message_exception.hpp"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace vantor {
namespace {

using Arguments = std::array<std::string, MessageException::argument_count>;

/// The argument block of every exception whose four arguments are empty, as
/// the rejections of the libraries built on this one are. Built on first use
/// without the free store (empty strings hold no storage) and never destroyed,
/// so an exception kept in another module's static object can still read it
/// at exit. It is shared without a reference count: the pointer owns nothing.
std::shared_ptr<const Arguments> emptyArguments() noexcept {
    union Holder {
        Holder() noexcept : arguments() {}
        ~Holder() {}
        Arguments arguments;
    };
    static const Holder holder;
    return std::shared_ptr<const Arguments>(std::shared_ptr<const Arguments>(), &holder.arguments);
}

/// Four empty arguments take the shared block, so such an exception is built
/// even when the free store is exhausted and arrives as itself, not as
/// std::bad_alloc; any other arguments get a block of their own.
std::shared_ptr<const Arguments> makeArguments(const std::string& arg1, const std::string& arg2,
                                               const std::string& arg3, const std::string& arg4) {
    if (arg1.empty() && arg2.empty() && arg3.empty() && arg4.empty()) return emptyArguments();
    return std::make_shared<const Arguments>(Arguments{arg1, arg2, arg3, arg4});
}

}  // namespace

MessageException::MessageException(const char* identifier, const std::string& arg1,
                                   const std::string& arg2, const std::string& arg3,
                                   const std::string& arg4)
    : identifier_(identifier), arguments_(makeArguments(arg1, arg2, arg3, arg4)) {}

MessageException::MessageException(const MessageException&) noexcept = default;
MessageException& MessageException::operator=(const MessageException&) noexcept = default;
MessageException::~MessageException() = default;

const char* MessageException::identifier() const noexcept { return identifier_; }

const std::string& MessageException::argument(std::size_t index) const {
    if (index >= argument_count) {
        throw std::out_of_range("vantor::MessageException::argument: index out of range");
    }
    return (*arguments_)[index];
}

const char* MessageException::what() const noexcept { return identifier_; }

}  // namespace vantor
