// Starting another program, as the client agent is started before each new
// session: detached (it outlives the program that started it), with no inherited
// descriptors, its standard streams on the null device, the default environment
// and folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// How long StartProgram waits for the new program to be running.
inline constexpr std::chrono::milliseconds kProgramStartWait{3000};

// The program file that `path` names, as StartProgram looks for it.
std::optional<std::filesystem::path> ProgramFile(const std::string& path);

// Starts the program that `path` names: a folder setting's path (see HostPath)
// or a bare name, which is looked up on the
// program search path only, never in the current folder. The show mode says how
// the program's window is to appear; this platform gives programs no say in that,
// so it is only passed on in TOLVANE_SHOW_MODE. On Windows the show mode is the
// one the program's main window is shown with, and the start-up feedback cursor
// is forced on.
//
// On POSIX, only a program that nobody but site staff (root) or the user running it can
// change is started: the file and every folder above it, links resolved, are
// theirs and writable by no one else (a sticky folder such as /tmp aside).
//
// Returns 0 once the program is running (or has started and ended within the
// wait), else the system's error number: ENOENT when no such program file is
// found, EPERM when someone else could have changed it, EACCES when it cannot be
// run, ETIMEDOUT when it did not start in time. On Windows the wait is for the
// program to be ready for input (a program without windows is at once), and a
// start the system refuses for another reason gives the system's own error code.
int StartProgram(const std::string& path, int showMode,
                 std::chrono::milliseconds startWait = kProgramStartWait);

}  // namespace platform
