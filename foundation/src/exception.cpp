// SPDX-License-Identifier: Apache-2.0
#include "vantor/exception.hpp"

namespace vantor {

// Defaulted outside the class, these members are user-provided, so callers link to the definitions
// compiled here.
Exception::Exception() noexcept = default;
Exception::Exception(const Exception&) noexcept = default;
Exception& Exception::operator=(const Exception&) noexcept = default;
Exception::~Exception() = default;

// A string literal outlives the exception object, so the returned pointer stays valid after
// destruction.
const char* Exception::what() const noexcept { return "vantor::Exception"; }

AttributedException::AttributedException() noexcept = default;
// Any member added must copy without throwing: under noexcept a throwing copy ends in
// std::terminate.
AttributedException::AttributedException(const AttributedException&) noexcept = default;
AttributedException& AttributedException::operator=(const AttributedException&) noexcept = default;
AttributedException::~AttributedException() = default;

const char* AttributedException::what() const noexcept { return "vantor::AttributedException"; }

}  // namespace vantor
