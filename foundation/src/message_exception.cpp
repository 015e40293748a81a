// SPDX-License-Identifier: Apache-2.0
#include "vantor/message_exception.hpp"

#include <stdexcept>

namespace vantor {

MessageException::MessageException(const char* identifier, const std::string& arg1,
                                   const std::string& arg2, const std::string& arg3,
                                   const std::string& arg4)
    : identifier_(identifier),
      arguments_(std::make_shared<const Arguments>(Arguments{arg1, arg2, arg3, arg4})) {}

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
