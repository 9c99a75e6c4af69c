/*
 * Installs a backend that shows each request as a Win32 message box, translating kind and buttons
 * into style flags and the pressed button back into an answer.
 */
#include "platform/dialogs.h"
#include "platform/system_boxes_win32.h"
#include "platform/win32_text.h"

#include <filesystem>

namespace platform {
namespace {

std::wstring ProgramName() {
    wchar_t file[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, file, MAX_PATH);
    // The stem drops folder and extension: "C:\tools\send.exe" gives "send".
    return std::filesystem::path(std::wstring(file, n)).stem().wstring();
}

UINT Style(const BoxRequest& box) {
    // The button and icon flags occupy separate bits, so one of each can be combined with the
    // foreground flag.
    UINT style = MB_SETFOREGROUND;
    switch (box.buttons) {
    case BoxButtons::Ok: style |= MB_OK; break;
    case BoxButtons::YesNo: style |= MB_YESNO; break;
    case BoxButtons::OkCancel: style |= MB_OKCANCEL; break;
    }
    switch (box.kind) {
    case BoxKind::Plain: break;
    case BoxKind::Warning: style |= MB_ICONWARNING; break;
    case BoxKind::Information: style |= MB_ICONINFORMATION; break;
    case BoxKind::Error: style |= MB_ICONERROR; break;
    case BoxKind::Confirmation: style |= MB_ICONQUESTION; break;
    }
    return style;
}

}  // namespace

void UseSystemMessageBoxes(const std::string& applicationTitle) {
    // Worked out once and captured by value, because the backend outlives this call and its
    // argument.
    const std::wstring programTitle = applicationTitle.empty() ? ProgramName() : win32::Wide(applicationTitle);
    SetDialogBackend([programTitle](const BoxRequest& box) {
        const std::wstring title = box.title.empty() ? programTitle : win32::Wide(box.title);
        // Owned by the active window, which waits for the answer.
        switch (MessageBoxW(GetActiveWindow(), win32::Wide(box.text).c_str(), title.c_str(), Style(box))) {
        case 0:
            // No box could be shown (no desktop after all): the message is not lost.
            return WriteBoxToStandardError(box);
        case IDYES: return BoxAnswer::Yes;
        case IDNO: return BoxAnswer::No;
        case IDCANCEL: return BoxAnswer::Cancel;
        // IDOK arrives here, the one remaining button of the three styles used.
        default: return BoxAnswer::Ok;
        }
    });
}

}  // namespace platform
