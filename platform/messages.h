// The window thread's message handling, as the program has it: a program with a
// Qt event loop installs Qt's (platform/qt/QtCoreSeams.h); without one, handling the
// messages dispatches the thread's window messages (on Windows) and fires the
// plain timers that are due (platform/timer.h).
#pragma once

#include <functional>

namespace platform {

// Handles the messages that are waiting, once, and returns.
void ProcessMessages();

// Replaces the message handling; empty: the plain one.
void SetMessagePump(std::function<void()> pump);

}  // namespace platform
