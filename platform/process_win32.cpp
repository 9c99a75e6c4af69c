// Starting a program on Windows: CreateProcess is given the file found here, so
// the system never resolves a bare name itself (it would try the current folder
// first).
#include "platform/process.h"

#include "platform/win32_text.h"

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {
namespace {

int ErrorNumber(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_ACCESS_DENIED: return EACCES;
    case ERROR_BAD_EXE_FORMAT: return ENOEXEC;
    default: return static_cast<int>(error);
    }
}

}  // namespace

int StartProgram(const std::string& path, int showMode, std::chrono::milliseconds startWait) {
    const auto file = ProgramFile(path);
    if (!file) return ENOENT;
    // No command line beyond the program's own name.
    std::wstring commandLine = L"\"" + file->wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION started{};
    // No handle of ours is inherited; no console of ours is shared, and the
    // program is in a process group of its own, so that it outlives this one.
    if (!CreateProcessW(file->c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                        DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup, &started))
        return ErrorNumber(GetLastError());
    const auto wait = static_cast<DWORD>(std::max<long long>(0, startWait.count()));
    // A program without a window (or one that has ended) fails the wait at once.
    const DWORD idle = WaitForInputIdle(started.hProcess, wait);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return idle == WAIT_TIMEOUT ? ETIMEDOUT : 0;
}

}  // namespace platform
