// Reads a top-level window of another program from outside, as a screen reader
// or a test would: its caption and inside, and every control with its id,
// class, text, styles and place, which choices are checked and which has the
// focus; and what a screen reader hears of each (its MSAA name, role and
// states, from the accessible object the system gives for it).
//   tolvane-window-reader CAPTION [FOCUS-ID]
// With FOCUS-ID, first waits (up to 30 s, by the window's own state) until that
// control has the focus. One line a control, then one of what it says, fields
// separated by "|".
#include <windows.h>
#include <oleacc.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), int(wide.size()), text.data(), n, nullptr, nullptr);
    std::string escaped;
    for (char c : text) {
        if (c == '\r') escaped += "\\r";
        else if (c == '\n') escaped += "\\n";
        else escaped += c;
    }
    return escaped;
}

std::wstring WindowText(HWND window) {
    // WM_GETTEXT, which reaches another program's controls (GetWindowText does not).
    const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(size_t(length) + 1, L'\0');
    const LRESULT got = SendMessageW(window, WM_GETTEXT, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(got));
    return text;
}

struct Reading {
    HWND focus;
};

// A list's or a drop-down's entries, by its own messages.
void PrintEntries(HWND control, const char* tag, UINT count, UINT chosen, UINT length, UINT text) {
    const LRESULT entries = SendMessageW(control, count, 0, 0);
    std::printf("%s|%d|%ld|%ld\n", tag, GetDlgCtrlID(control), long(entries), long(SendMessageW(control, chosen, 0, 0)));
    for (LRESULT i = 0; i < entries; ++i) {
        std::wstring entry(size_t(SendMessageW(control, length, WPARAM(i), 0)) + 1, L'\0');
        entry.resize(size_t(SendMessageW(control, text, WPARAM(i), reinterpret_cast<LPARAM>(entry.data()))));
        std::printf("entry|%d|%ld|%s\n", GetDlgCtrlID(control), long(i), Narrow(entry).c_str());
    }
}

// "accessible|ID|NAME|ROLE|STATES": the control's client object as a screen
// reader asks for it; the role in the system's words, the states that matter
// to a reader in ours.
void PrintAccessible(HWND control) {
    const int id = GetDlgCtrlID(control);
    IAccessible* object = nullptr;
    // The interface's id from the header's declaration: the import library's
    // IID_IAccessible symbol is not the id itself.
    const HRESULT got =
        AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(got) || !object) {
        std::printf("accessible|%d|none %08lX\n", id, static_cast<unsigned long>(got));
        return;
    }
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    std::wstring name;
    BSTR said = nullptr;
    if (SUCCEEDED(object->get_accName(self, &said)) && said) name = said;
    SysFreeString(said);
    std::wstring role;
    VARIANT roleId{};
    if (SUCCEEDED(object->get_accRole(self, &roleId)) && roleId.vt == VT_I4) {
        wchar_t words[64] = {};
        GetRoleTextW(DWORD(roleId.lVal), words, 64);
        role = words;
    }
    VariantClear(&roleId);
    std::string states;
    VARIANT state{};
    if (SUCCEEDED(object->get_accState(self, &state)) && state.vt == VT_I4) {
        const struct {
            LONG bit;
            const char* word;
        } known[] = {{STATE_SYSTEM_PROTECTED, "protected"},   {STATE_SYSTEM_READONLY, "readonly"},
                     {STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_INVISIBLE, "invisible"},
                     {STATE_SYSTEM_FOCUSED, "focused"},         {STATE_SYSTEM_DEFAULT, "default"}};
        for (const auto& k : known)
            if (state.lVal & k.bit) states += std::string(states.empty() ? "" : " ") + k.word;
    }
    VariantClear(&state);
    object->Release();
    std::printf("accessible|%d|%s|%s|%s\n", id, Narrow(name).c_str(), Narrow(role).c_str(), states.c_str());
}

BOOL CALLBACK Child(HWND control, LPARAM data) {
    const auto* reading = reinterpret_cast<const Reading*>(data);
    wchar_t type[64] = {};
    GetClassNameW(control, type, 64);
    const LONG style = LONG(GetWindowLongPtrW(control, GWL_STYLE));
    RECT place{};
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    std::string flags;
    if (style & WS_VISIBLE) flags += " visible";
    if (style & WS_TABSTOP) flags += " tabstop";
    if (style & WS_GROUP) flags += " group";
    if (style & WS_DISABLED) flags += " disabled";
    const std::wstring kind = type;
    if (kind == L"Button" && (style & 0xF) == BS_DEFPUSHBUTTON) flags += " default";
    if (kind == L"Edit" && (style & ES_READONLY)) flags += " readonly";
    if (kind == L"Edit" && (style & ES_PASSWORD)) flags += " password";
    if (kind == L"Edit" && (style & ES_UPPERCASE)) flags += " uppercase";
    if (kind == L"Static" && (style & SS_NOPREFIX)) flags += " noprefix";
    if (kind == L"Button" && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED) flags += " checked";
    if (control == reading->focus) flags += " focus";
    // A list's entries, and which is marked (-1: none).
    if (kind == L"ListBox") PrintEntries(control, "list", LB_GETCOUNT, LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT);
    if (kind == L"ComboBox") PrintEntries(control, "combo", CB_GETCOUNT, CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT);
    std::printf("control|%d|%s|%s|%ld,%ld,%ld,%ld|%s\n", GetDlgCtrlID(control), Narrow(kind).c_str(),
                Narrow(WindowText(control)).c_str(), place.left, place.top, place.right - place.left,
                place.bottom - place.top, flags.empty() ? "" : flags.c_str() + 1);
    PrintAccessible(control);
    return TRUE;
}

HWND FocusOf(HWND window) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
    return info.hwndFocus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tolvane-window-reader CAPTION [FOCUS-ID]\n");
        return 2;
    }
    std::wstring caption(size_t(MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, caption.data(), int(caption.size()));
    caption.resize(caption.size() - 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    HWND window = nullptr;
    for (;;) {
        window = FindWindowW(nullptr, caption.c_str());
        const bool focusWanted = argc > 2;
        if (window && (!focusWanted || GetDlgCtrlID(FocusOf(window)) == std::atoi(argv[2]))) break;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "tolvane-window-reader: %s\n", window ? "the focus did not arrive" : "no such window");
            if (!window) return 1;
            break;
        }
        // Polls the other program's state; the deadline only bounds a fault.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    RECT inside{};
    GetClientRect(window, &inside);
    std::printf("window|%s|%ld,%ld\n", Narrow(WindowText(window)).c_str(), inside.right, inside.bottom);
    // Whether its thread is in a menu, and how many of the thread's menus are
    // open ("#32768" is the system's class of a menu that has dropped open).
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    GUITHREADINFO menuState{};
    menuState.cbSize = sizeof menuState;
    const bool inMenu = GetGUIThreadInfo(thread, &menuState) && (menuState.flags & GUI_INMENUMODE);
    int openMenus = 0;
    EnumThreadWindows(
        thread,
        [](HWND each, LPARAM count) -> BOOL {
            wchar_t type[16] = {};
            GetClassNameW(each, type, 16);
            if (std::wstring(type) == L"#32768" && IsWindowVisible(each)) ++*reinterpret_cast<int*>(count);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&openMenus));
    std::printf("menu|%s|%d\n", inMenu ? "in" : "out", openMenus);
    Reading reading{FocusOf(window)};
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    EnumChildWindows(window, Child, reinterpret_cast<LPARAM>(&reading));
    if (com) CoUninitialize();
    return 0;
}
