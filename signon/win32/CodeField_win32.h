// The code fields of the sign-on windows on Win32: what is typed or pasted is
// kept to the workstation's code page and, where the window asks for it, turned
// to upper case by the same 8-bit rule as everywhere else (platform/textcase),
// never by the edit control's own upper case, which reaches beyond the code page.
// Codes read out or emptied leave no copy behind in the control.
#pragma once

#include <windows.h>

#include <string>

namespace signon::win32 {

// Subclasses an edit control. With `menuToParent`, the context menu (right
// button, the context-menu key, Shift+F10) is the window's, not the edit's own.
void MakeCodeField(HWND edit, bool upperCase, bool menuToParent);

// The field's text as typed, in the code page; the caller wipes the copy.
std::string ReadCode(HWND edit);

// Overwrites, then empties the field, its undo and its changed mark.
void ForgetCode(HWND edit);

}  // namespace signon::win32
