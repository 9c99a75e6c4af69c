// The platform's base exception and the two library errors the system relies on.
//
// Every failure the programs report to the user is one of these: its message is
// what the general error box shows. The help context is kept for a help file;
// nothing in this system sets one other than 0.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message, int helpContext = 0)
        : std::runtime_error(message), helpContext_(helpContext) {}

    std::string Message() const { return what(); }
    int HelpContext() const { return helpContext_; }

private:
    int helpContext_;
};

// A list index out of range, as the platform's list classes report it.
class EListError : public Exception {
public:
    explicit EListError(int index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A conversion that cannot be made: a text that is not a number, or an object
// assigned from one of a kind it cannot take.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace platform
