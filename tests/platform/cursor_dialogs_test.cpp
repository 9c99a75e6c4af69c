/*
 * Checks two pieces of process-wide state: the screen cursor, changed by nested scopes and
 * reported to a backend, and the message boxes, answered from a queue and recorded in the order
 * shown. Each test clears what it installed at its end, so that later tests start fresh.
 */
#include "platform/cursor.h"
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Cursor, NestedScopesPutBackWhatTheyFoundAndTheBackendSeesEachChange) {
    std::vector<platform::ScreenCursor> seen;
    platform::SetCursorBackend([&](platform::ScreenCursor c) { seen.push_back(c); });
    {
        platform::HourglassScope outer;
        {
            platform::HourglassScope inner;
            EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::HourGlass);
        }
        EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::HourGlass);
        platform::SetScreenCursor(platform::ScreenCursor::Default);  // as an error report does
    }
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
    platform::SetCursorBackend({});
    // Two entries, not more: the inner scope found HourGlass already set, and the outer one put
    // back a Default that was already there, so neither was a change to report.
    EXPECT_EQ(seen, (std::vector{platform::ScreenCursor::HourGlass, platform::ScreenCursor::Default}));
}

TEST(Dialogs, QueuedAnswersAreUsedInOrderAndEveryBoxIsRecorded) {
    platform::testing::Reset();
    platform::testing::QueueAnswer(platform::BoxAnswer::No);
    platform::testing::QueueAnswer(platform::BoxAnswer::Yes);
    EXPECT_FALSE(platform::AskYesNo(platform::BoxKind::Warning, "first?"));
    EXPECT_TRUE(platform::AskYesNo(platform::BoxKind::Warning, "second?"));
    platform::ShowMessage("plain");
    const auto& boxes = platform::testing::ShownBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "first?");
    EXPECT_EQ(boxes[2].kind, platform::BoxKind::Plain);
    EXPECT_EQ(boxes[2].buttons, platform::BoxButtons::Ok);
    platform::testing::Reset();
}

}  // namespace
