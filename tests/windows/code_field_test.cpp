// The sign-on windows' code fields on Win32: what reaches the edit control by
// typed characters and by pasting, in the code page's upper case or as typed,
// and what is left of a code once it is read and emptied.
#include "signon/win32/CodeField_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CodeField : public testing::Test {
protected:
    void SetUp() override {
        // A window for messages only: the fields need no display.
        owner_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 200, 50, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override { DestroyWindow(owner_); }

    HWND NewField(bool upperCase) {
        HWND edit = CreateWindowExW(0, L"EDIT", L"", ES_PASSWORD | ES_AUTOHSCROLL, 0, 0, 150, 20, HWND_MESSAGE,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
        EXPECT_NE(edit, nullptr);
        signon::win32::MakeCodeField(edit, upperCase, false);
        return edit;
    }
    static void Type(HWND edit, const std::wstring& keys) {
        for (wchar_t c : keys) SendMessageW(edit, WM_CHAR, WPARAM(c), 1);
    }
    static std::wstring Shown(HWND edit) {
        wchar_t text[64] = {};
        GetWindowTextW(edit, text, 64);
        return text;
    }

    HWND owner_ = nullptr;
};

TEST_F(CodeField, TypedCharactersStayInTheCodePageAndTakeItsUpperCaseWhereAsked) {
    struct Case {
        const wchar_t* typed;
        bool upperCase;
        const wchar_t* shown;
        std::string code;  // in the code page
    } cases[] = {
        {L"pharm1pass!", true, L"PHARM1PASS!", "PHARM1PASS!"},
        // The small y with diaeresis has its capital in the code page; the sharp
        // s has none and stays.
        {L"\u00FF\u00DF\u00E9", true, L"\u0178\u00DF\u00C9", "\x9F\xDF\xC9"},
        // A character the code page lacks is refused, not turned into another.
        {L"a\u0100b\u20AC", true, L"AB\u20AC", "AB\x80"},
        {L"Mixed\u00FF1", false, L"Mixed\u00FF1", "Mixed\xFF" "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "typed " << c.code);
        HWND edit = NewField(c.upperCase);
        Type(edit, c.typed);
        EXPECT_EQ(Shown(edit), c.shown);
        EXPECT_EQ(signon::win32::ReadCode(edit), c.code);
        EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), LRESULT(L'*'));
        DestroyWindow(edit);
    }
}

TEST_F(CodeField, BackspaceStillEditsAndAPasteTakesOneLineByTheSameRule) {
    HWND edit = NewField(true);
    Type(edit, L"abx\b");
    EXPECT_EQ(Shown(edit), L"AB");

    const std::wstring pasted = L"c\u00FFd\r\nsecond line";
    ASSERT_TRUE(OpenClipboard(owner_));
    EmptyClipboard();
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    ASSERT_NE(data, nullptr);
    std::copy(pasted.c_str(), pasted.c_str() + pasted.size() + 1, static_cast<wchar_t*>(GlobalLock(data)));
    GlobalUnlock(data);
    SetClipboardData(CF_UNICODETEXT, data);
    CloseClipboard();
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Shown(edit), L"ABC\u0178D");
}

TEST_F(CodeField, AForgottenCodeLeavesNothingToReadUndoOrCountAsChanged) {
    HWND edit = NewField(true);
    Type(edit, L"secret1");
    ASSERT_NE(SendMessageW(edit, EM_GETMODIFY, 0, 0), 0);
    signon::win32::ForgetCode(edit);
    EXPECT_EQ(Shown(edit), L"");
    EXPECT_EQ(signon::win32::ReadCode(edit), "");
    EXPECT_EQ(SendMessageW(edit, EM_CANUNDO, 0, 0), 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), 0);
    // Undo brings nothing back.
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Shown(edit), L"");
}

}  // namespace
