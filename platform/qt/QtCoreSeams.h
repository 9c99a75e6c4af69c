// The Qt side of the timer and of message handling (platform/timer.h,
// platform/messages.h), for programs that run a Qt event loop: timers count on
// QTimer and ProcessMessages runs Qt's events. Qt Core only.
#pragma once

namespace platform::qt {

// From now on timers made count on Qt and messages are Qt's.
void InstallCoreSeams();
// Back to the plain ones.
void RemoveCoreSeams();

}  // namespace platform::qt
