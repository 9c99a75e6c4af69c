// On Windows, message boxes of the system itself (MessageBoxW) for a program
// without a window library. Installs itself behind platform/dialogs.h.
#pragma once

namespace platform {

// Shows each box with MessageBoxW, titled with the program file's name when the
// box names no title. Where no box can be shown after all, boxes go to standard
// error from then on.
void UseSystemMessageBoxes();

}  // namespace platform
