// Started by the process tests in place of the client agent: writes how it was
// started (its show mode, its command line, whether handles of the starter reach
// it) to the file TOLVANE_PROBE_REPORT names, then sets the event that
// TOLVANE_PROBE_EVENT names; first it waits for the event TOLVANE_PROBE_GO
// names, when that is set.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring Env(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 1024);
    return n > 0 && n < 1024 ? std::wstring(value, n) : std::wstring();
}

}  // namespace

int wmain() {
    // Told to, it waits until the starter lets it go on: by then the program
    // that started it may have ended.
    const std::wstring go = Env(L"TOLVANE_PROBE_GO");
    if (!go.empty()) {
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, go.c_str());
        if (!event || WaitForSingleObject(event, 60000) != WAIT_OBJECT_0) return 1;
        CloseHandle(event);
    }
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    std::wstring report = L"show=" + std::to_wstring((startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1);
    report += L"\nfeedback=" + std::to_wstring((startup.dwFlags & STARTF_FORCEONFEEDBACK) ? 1 : 0);
    report += L"\ncommand=" + std::wstring(GetCommandLineW());
    // Each handle value the starter passed: whether it names anything here.
    const std::wstring handles = Env(L"TOLVANE_PROBE_HANDLES");
    for (std::size_t at = 0; at < handles.size();) {
        const std::size_t cut = std::min(handles.find(L',', at), handles.size());
        const auto value = static_cast<std::uintptr_t>(std::wcstoull(handles.substr(at, cut - at).c_str(), nullptr, 10));
        DWORD flags = 0;
        const bool reached = GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
        report += L"\nhandle=" + std::to_wstring(reached ? 1 : 0);
        at = cut + 1;
    }
    report += L"\n";
    FILE* out = _wfopen(Env(L"TOLVANE_PROBE_REPORT").c_str(), L"wb");
    if (!out) return 1;
    std::fputws(report.c_str(), out);
    std::fclose(out);
    HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, Env(L"TOLVANE_PROBE_EVENT").c_str());
    if (!done) return 1;
    SetEvent(done);
    CloseHandle(done);
    return 0;
}
