// The guarded call: runs a handler and reports what it lets out in the general
// error box (through platform/dialogs.h, titled with the application title), so a
// failing handler never ends the program. Plain code uses it as windows do: the
// timer's handler, a slot of a component.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace platform {

// Runs `handler`; an exception it lets out is shown in the error box, after the
// screen cursor is set back to the default.
void RunGuarded(const std::function<void()>& handler);

// Wraps a handler that takes no arguments for connect(): an exception it lets
// out is caught before it reaches Qt and goes to the general error handling.
// (A handler that needs the signal's arguments calls RunGuarded itself.)
template <typename F>
auto Guarded(F handler) {
    return [handler = std::move(handler)]() { RunGuarded(handler); };
}

// The general error box for an exception that was caught.
void ShowErrorBox(std::exception_ptr error);

// The text of an exception as the error box shows it.
std::string ExceptionText(std::exception_ptr error);

}  // namespace platform
