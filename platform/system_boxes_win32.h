// On Windows, message boxes of the system itself (MessageBoxW) for a program
// without a window library. Installs itself behind platform/dialogs.h.
#pragma once

#include <string>

namespace platform {

// Shows each box with MessageBoxW over the active window, titled with
// `applicationTitle` when the box names no title (empty: the program file's
// name). Where no box can be shown after all, boxes go to standard error from
// then on.
void UseSystemMessageBoxes(const std::string& applicationTitle = {});

}  // namespace platform
