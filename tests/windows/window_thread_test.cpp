// The window thread's side on Win32: handling its messages dispatches them and
// fires the timers that are due, the screen cursor is the system's, and the host
// look-up answers on the thread that started it.
#include "platform/cursor.h"
#include "platform/messages.h"
#include "platform/timer.h"
#include "rpc/win32/HostLookup_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace rpc;

namespace {

// Handles the thread's messages until `done` or a generous limit, waking for
// each message that arrives (bounded, for the timers, which post none).
template <class Done>
bool HandleMessagesUntil(Done done) {
    // The limit is tested only after done() has said no, so a condition that already holds returns
    // true without waiting or handling anything. False means the time ran out.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        platform::ProcessMessages();
    }
    return true;
}

// A window procedure gets no context from the test, so the count lives at file level and the test
// sets it to zero before posting.
int handled = 0;
LRESULT CALLBACK CountingWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The comma expression counts the message and returns 0, which tells Windows it was handled;
    // everything else takes the default path, including the messages sent during creation.
    if (message == WM_APP) return ++handled, 0;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowThread, HandlingMessagesDispatchesThemAndLeavesTheQuitForTheProgramsLoop) {
    WNDCLASSW type{};
    type.lpfnWndProc = CountingWindow;
    type.lpszClassName = L"TolvaneCountingWindow";
    ASSERT_NE(::RegisterClassW(&type), 0);
    // HWND_MESSAGE makes a message-only window: it is never shown and gets no broadcasts, so the
    // two posted WM_APP messages account for the count of 2.
    HWND window = ::CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    handled = 0;
    ::PostMessageW(window, WM_APP, 0, 0);
    ::PostMessageW(window, WM_APP, 0, 0);
    platform::ProcessMessages();
    EXPECT_EQ(handled, 2);

    ::PostQuitMessage(3);
    // PostQuitMessage only marks the thread as quitting. The peek below finds WM_QUIT, with the
    // exit code 3 in wParam, only if ProcessMessages has not used it up; PM_REMOVE then takes it
    // off the queue so that later tests on this thread do not meet it.
    platform::ProcessMessages();
    MSG quit;
    ASSERT_TRUE(::PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 3u);
    ::DestroyWindow(window);
}

TEST(WindowThread, ATimerFiresWhenItsThreadHandlesItsMessages) {
    platform::TTimer timer;
    int fired = 0;
    timer.SetInterval(10);
    timer.SetOnTimer([&] { ++fired; });
    // Waiting for two firings, not one, shows that the timer repeats by itself.
    ASSERT_TRUE(HandleMessagesUntil([&] { return fired >= 2; }));
    timer.SetEnabled(false);
    const int stopped = fired;
    platform::ProcessMessages();
    EXPECT_EQ(fired, stopped);
}

TEST(WindowThread, TheScreenCursorIsTheSystemsHourglassAndArrow) {
    platform::SetCursorBackend({});
    {
        // The scope's end is what puts the arrow back, so the inner braces matter. The handles can
        // be compared directly because LoadCursorW returns the same shared handle for a system
        // cursor each time.
        platform::HourglassScope busy;
        EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));  // IDC_WAIT
    }
    EXPECT_EQ(::GetCursor(), ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));  // IDC_ARROW
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
}

TEST(WindowThread, AHostLookUpAnswersOnTheThreadThatStartedIt) {
    Win32HostLookup lookup;
    struct Case {
        const char* name;
        HostAddress expected;
    } cases[] = {{"localhost", {true, "127.0.0.1"}}, {"127.0.0.1", {true, "127.0.0.1"}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        bool answered = false;
        HostAnswer answer;
        std::thread::id on;
        ASSERT_TRUE(lookup.Start(k.name, [&](const HostAnswer& a) {
            answered = true;
            answer = a;
            on = std::this_thread::get_id();
        }));
        EXPECT_FALSE(answered);  // never within Start
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!answered && std::chrono::steady_clock::now() < limit) lookup.WaitForMessages();
        ASSERT_TRUE(answered);
        EXPECT_EQ(on, std::this_thread::get_id());
        // A name may resolve to several addresses, so the expected one need only be among them.
        EXPECT_NE(std::find(answer.begin(), answer.end(), k.expected), answer.end());
    }
}

TEST(WindowThread, AnAbandonedLookUpNeverAnswers) {
    // Held by pointer so that the test can destroy the look-up while a request is still under way.
    auto lookup = std::make_unique<Win32HostLookup>();
    int first = 0, second = 0;
    ASSERT_TRUE(lookup->Start("localhost", [&](const HostAnswer&) { ++first; }));
    lookup->Cancel();
    ASSERT_TRUE(lookup->Start("127.0.0.1", [&](const HostAnswer&) { ++second; }));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (second == 0 && std::chrono::steady_clock::now() < limit) lookup->WaitForMessages();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(first, 0);
    // Gone while its worker may still run: the late answer finds no window.
    ASSERT_TRUE(lookup->Start("localhost", [&](const HostAnswer&) { ++first; }));
    lookup.reset();
    // Gives anything still queued for the destroyed look-up a chance to be dispatched before the
    // count is checked again.
    platform::ProcessMessages();
    EXPECT_EQ(first, 0);
}

}  // namespace
