// The Win32 side of the forms' seams: the application object's loop, and what
// GDI and the system answer for texts, screens and months.
#include "platform/forms/win32/Win32Forms.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

namespace {

int handled = 0;

LRESULT CALLBACK Counting(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
        ++handled;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND CountingWindow() {
    WNDCLASSW type{};
    type.lpfnWndProc = Counting;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"TolvaneCounting";
    RegisterClassW(&type);
    return CreateWindowExW(0, L"TolvaneCounting", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
}

TEST(Win32Application, ProcessMessagesHandlesWhatWaitsAndTerminateEndsTheLoopAfterIt) {
    HWND window = CountingWindow();
    ASSERT_NE(window, nullptr);
    forms::win32::Win32Application application;
    handled = 0;
    PostMessageW(window, WM_APP, 0, 0);
    PostMessageW(window, WM_APP, 0, 0);
    application.ProcessMessages();
    EXPECT_EQ(handled, 2);
    application.ProcessMessages();  // nothing waits: returns at once
    EXPECT_EQ(handled, 2);

    // What was posted before the end is still handled; the loop then ends.
    PostMessageW(window, WM_APP, 0, 0);
    application.Terminate();
    EXPECT_EQ(application.Run(), 0);
    EXPECT_EQ(handled, 3);

    // An end that ProcessMessages meets is left for the loop that runs the program.
    application.Terminate();
    application.ProcessMessages();
    EXPECT_EQ(application.Run(), 0);
    DestroyWindow(window);
}

TEST(GdiTextMeasure, WidthGrowsWithTheTextAndTheFontHeightStays) {
    const forms::win32::GdiTextMeasure measure;
    const forms::Font font = forms::DialogFont();
    const forms::Size empty = measure.Measure("", font);
    const forms::Size short_ = measure.Measure("CRC:", font);
    const forms::Size long_ = measure.Measure("CRC: DDDDDDDD", font);
    EXPECT_EQ(empty.width, 0);
    EXPECT_GT(empty.height, 0);
    EXPECT_GT(short_.width, 0);
    EXPECT_GT(long_.width, short_.width);
    EXPECT_EQ(long_.height, short_.height);
    forms::Font larger = font;
    larger.pointSize = 14;
    EXPECT_GT(measure.Measure("CRC:", larger).height, short_.height);
}

struct FaceShown {
    std::wstring face;
    bool raster;
};

FaceShown FaceFor(const forms::win32::FontHandle& font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ before = SelectObject(dc, font.get());
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, before);
    ReleaseDC(nullptr, dc);
    return {face, (metrics.tmPitchAndFamily & (TMPF_VECTOR | TMPF_TRUETYPE)) == 0};
}

// The windows are laid out for the raster faces of the dialogs and the
// introduction; a wider substitute would cut their texts.
TEST(DialogFaces, MsSansSerifAndSystemAreTheRasterFacesThemselves) {
    const FaceShown dialog = FaceFor(forms::win32::MakeFont(forms::DialogFont()));
    EXPECT_EQ(dialog.face, L"MS Sans Serif");
    EXPECT_TRUE(dialog.raster);
    const FaceShown system = FaceFor(forms::win32::MakePixelFont("System", 16, true));
    EXPECT_EQ(system.face, L"System");
    EXPECT_TRUE(system.raster);
}

TEST(Win32Screens, TheWorkAreaLiesOnTheScreen) {
    const forms::Rect area = forms::win32::Win32Screens().PrimaryWorkArea();
    EXPECT_GT(area.width, 0);
    EXPECT_GT(area.height, 0);
    EXPECT_LE(area.left + area.width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(area.top + area.height, GetSystemMetrics(SM_CYSCREEN));
}

TEST(Win32Calendar, TwelveMonthsByNameAndNoOther) {
    const forms::win32::Win32Calendar calendar;
    std::set<std::string> names;
    for (int month = 1; month <= 12; ++month) names.insert(calendar.MonthName(month));
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(names.count(""), 0u);
    EXPECT_THROW(calendar.MonthName(0), std::out_of_range);
    EXPECT_THROW(calendar.MonthName(13), std::out_of_range);
}

bool SameMinute(const forms::LocalTime& local, const SYSTEMTIME& system) {
    return local.year == system.wYear && local.month == system.wMonth && local.day == system.wDay &&
           local.hour == system.wHour && local.minute == system.wMinute;
}

TEST(Win32Calendar, LocalTimeIsTheSystemsForTheSameMoment) {
    const forms::win32::Win32Calendar calendar;
    // The system's clock read on both sides, so a minute that ends in between
    // matches one of them.
    SYSTEMTIME before{}, after{};
    GetLocalTime(&before);
    const forms::LocalTime local = calendar.ToLocal(std::chrono::system_clock::now());
    GetLocalTime(&after);
    EXPECT_TRUE(SameMinute(local, before) || SameMinute(local, after))
        << local.year << "-" << local.month << "-" << local.day << " " << local.hour << ":" << local.minute;
}

}  // namespace
