/*
 * Turns an edit control into a masked code field, and reads or empties such a field. MakeCodeField
 * attaches FieldProc with options allocated for that one control; from then on typed characters
 * and pasted text pass through Accept before they reach the edit. ReadCode and ForgetCode are
 * called from outside and work on the control's text directly.
 */
#include "signon/win32/CodeField_win32.h"

#include "platform/forms/Codes.h"
#include "platform/textcase.h"
#include "platform/win32_text.h"

#include <commctrl.h>

#include <algorithm>

namespace signon::win32 {
namespace {

constexpr UINT_PTR kCodeFieldId = 0x5C0D;

struct FieldOptions {
    bool upperCase;
    bool menuToParent;
};

// Overwrites a wide copy of a code before it goes.
void Wipe(std::wstring& text) {
    // Writing through volatile keeps the compiler from dropping stores to a buffer that is about
    // to be emptied.
    volatile wchar_t* chars = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) chars[i] = L'\0';
    text.clear();
}

// The characters the field takes, as it shows them; none when the code page
// lacks one of them (a code must read back as it was typed).
bool Accept(std::wstring& typed, bool upperCase) {
    std::string bytes = platform::win32::Narrow(typed);
    // One character that does not survive the round trip refuses the whole text, and `typed` is
    // then left as it came.
    if (platform::win32::Wide(bytes) != typed) {
        forms::WipeCode(bytes);
        return false;
    }
    if (upperCase) {
        std::string upper = platform::UpperCase(bytes);
        std::wstring shown = platform::win32::Wide(upper);
        // Wiped before the assignment, which could release the old buffer or overwrite only part
        // of it.
        Wipe(typed);
        typed = shown;
        Wipe(shown);
        forms::WipeCode(upper);
    }
    forms::WipeCode(bytes);
    return true;
}

// Gives an empty text when the clipboard holds no Unicode text or cannot be opened. "AB12", a line
// break and "CD" come back as "AB12".
std::wstring ClipboardText(HWND owner) {
    std::wstring text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Copied while the lock is held. The handle stays the clipboard's, so it is unlocked
            // but not freed.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    // One line: a code has no line breaks.
    text.erase(std::find_if(text.begin(), text.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
               text.end());
    return text;
}

LRESULT CALLBACK FieldProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    const auto* options = reinterpret_cast<const FieldOptions*>(data);
    switch (message) {
    case WM_CHAR: {
        const auto c = wchar_t(wParam);
        // Control characters (Backspace, Ctrl+ combinations) are the edit's own.
        if (c < L' ') break;
        std::wstring typed(1, c);
        // A single WM_CHAR is passed on, so the accepted text has to be exactly one character.
        if (!Accept(typed, options->upperCase) || typed.size() != 1) {
            MessageBeep(MB_OK);
            return 0;
        }
        return DefSubclassProc(edit, message, WPARAM(typed[0]), lParam);
    }
    // Returns 0 in every case: the edit's own paste would insert the clipboard text without
    // Accept.
    case WM_PASTE: {
        std::wstring pasted = ClipboardText(edit);
        if (!pasted.empty() && Accept(pasted, options->upperCase))
            SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
        else if (!pasted.empty())
            MessageBeep(MB_OK);
        Wipe(pasted);
        return 0;
    }
    case WM_CONTEXTMENU:
        if (options->menuToParent) return SendMessageW(GetParent(edit), message, WPARAM(edit), lParam);
        break;
    case WM_NCDESTROY:
        // The control's last message, so the options from MakeCodeField are freed here. Nothing
        // after the switch reads them.
        RemoveWindowSubclass(edit, FieldProc, kCodeFieldId);
        delete options;
        break;
    default: break;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

}  // namespace

void MakeCodeField(HWND edit, bool upperCase, bool menuToParent) {
    SendMessageW(edit, EM_SETPASSWORDCHAR, WPARAM(L'*'), 0);
    SetWindowSubclass(edit, FieldProc, kCodeFieldId,
                      reinterpret_cast<DWORD_PTR>(new FieldOptions{upperCase, menuToParent}));
}

std::string ReadCode(HWND edit) {
    // One more than the length, for the terminating null that GetWindowTextW writes. A
    // six-character code needs a buffer of seven and is then cut to the six reported as copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    std::string code = platform::win32::Narrow(text);
    Wipe(text);
    return code;
}

void ForgetCode(HWND edit) {
    // Same length first, so the control's own buffer is written over in place.
    const int length = GetWindowTextLengthW(edit);
    if (length > 0) {
        // A six-character code is replaced by six blanks before the field is emptied.
        const std::wstring blank(std::size_t(length), L' ');
        SetWindowTextW(edit, blank.c_str());
    }
    SetWindowTextW(edit, L"");
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
}

}  // namespace signon::win32
