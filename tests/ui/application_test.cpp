/*
 * Tests what the application object does around its windows: reporting errors that escape
 * handlers, the hourglass cursor, message boxes, finding the help file and pumping messages. Boxes
 * are tested in two ways. Where only the outcome matters, an answer is queued beforehand and the
 * test then reads the list of shown boxes; where the box itself matters, nothing is queued and a
 * ModalWatch callback reads the real window and presses its button. The application object, the
 * box records and the cursor are shared by the tests, so whatever a test changes has to be put
 * back.
 */
#include "support/ProgramHelp.h"
#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "platform/ui/Application.h"
#include "support/ModalWatch.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxKind;
using platform::ui::App;

namespace {

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        App()->SetTitle("TEST TITLE");
    }
    void TearDown() override {
        // A test that stops early may leave a modal window open, so it is closed here rather than
        // left for the next test.
        testing_support::CloseModalWindows();
        platform::testing::Reset();
        platform::SetScreenCursor(platform::ScreenCursor::Default);
    }
};

TEST_F(ApplicationTest, ErrorLetOutOfAnyHandlerIsShownAndTheProgramGoesOn) {
    // A guarded slot, and an event handler with nothing but notify() around it.
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked,
                     platform::ui::Guarded([] { throw std::runtime_error("slot failed"); }));
    // The answer has to be queued before the click, because click() runs the slot, and so the
    // error report, before it returns.
    platform::testing::QueueAnswer(BoxAnswer::Ok);
    button.click();

    bool later = false;
    QTimer::singleShot(0, [] { throw std::runtime_error("event failed"); });
    // This timer is due after the one that throws, so it can only set the flag if the event loop
    // is still running after the error.
    QTimer::singleShot(5, [&] { later = true; });
    platform::testing::QueueAnswer(BoxAnswer::Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 2000));

    const auto& boxes = platform::testing::ShownBoxes();
    // An ASSERT, since the lines below index both entries.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(boxes[0].text, "slot failed");
    EXPECT_EQ(boxes[1].text, "event failed");
}

TEST_F(ApplicationTest, ErrorPutsTheHourglassBack) {
    platform::testing::QueueAnswer(BoxAnswer::Ok);
    // The exception unwinds both hourglass scopes on its way to RunGuarded, so the check inside
    // the body shows that a cursor was set and the checks after it show that nothing of it
    // remains.
    platform::ui::RunGuarded([] {
        platform::HourglassScope busy;
        platform::HourglassScope nested;
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        throw std::runtime_error("x");
    });
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(platform::GetScreenCursor(), platform::ScreenCursor::Default);
}

TEST_F(ApplicationTest, HourglassKeepsOneOverrideWhenNested) {
    {
        platform::HourglassScope outer;
        {
            platform::HourglassScope inner;
            // Asking for the hourglass directly while two scopes already hold it must not add a
            // further override that somebody would have to take off.
            platform::SetScreenCursor(platform::ScreenCursor::HourGlass);
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // Closing the inner scope must leave the outer one's hourglass in place.
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
        // Error reporting sets the default outright, whatever scopes are open.
        platform::SetScreenCursor(platform::ScreenCursor::Default);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    // The outer scope ends when the cursor is already back to default, and must neither fail nor
    // bring the hourglass back.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ApplicationTest, RealBoxIsModalTitledAndAnswered) {
    struct Case {
        platform::BoxRequest request;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton press;
        BoxAnswer answer;
        QString title;
    };
    // An empty request title falls back to the application's title, while "Own" replaces it. The
    // rows pair each box kind with its icon, and the Yes/No rows press different buttons, so a
    // fixed answer could not pass both.
    const Case cases[] = {
        {{BoxKind::Plain, BoxButtons::Ok, {}, "first\rsecond"}, QMessageBox::NoIcon, QMessageBox::Ok, BoxAnswer::Ok,
         "TEST TITLE"},
        {{BoxKind::Warning, BoxButtons::YesNo, "Own", "sure?"}, QMessageBox::Warning, QMessageBox::No, BoxAnswer::No,
         "Own"},
        {{BoxKind::Confirmation, BoxButtons::YesNo, {}, "go?"}, QMessageBox::Question, QMessageBox::Yes,
         BoxAnswer::Yes, "TEST TITLE"},
        {{BoxKind::Information, BoxButtons::Ok, {}, "done"}, QMessageBox::Information, QMessageBox::Ok,
         BoxAnswer::Ok, "TEST TITLE"},
        {{BoxKind::Error, BoxButtons::Ok, {}, "bad"}, QMessageBox::Critical, QMessageBox::Ok, BoxAnswer::Ok,
         "TEST TITLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.text);
        QString title, text;
        QMessageBox::Icon icon{};
        // The watch is set up before ShowBox, which does not return until the box is answered.
        // Title, text and icon are copied out before the click, since the box may be gone
        // afterwards.
        testing_support::ModalWatch watch("MessageBox", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Inside the callback a failed ASSERT leaves only the callback, not the test.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->button(c.press)->click();
        });
        EXPECT_EQ(platform::ShowBox(c.request), c.answer);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(icon, c.icon);
        // A lone carriage return in the request is a line break on screen: "first\rsecond" is
        // shown as "first\nsecond".
        EXPECT_EQ(text, QString::fromStdString(c.request.text).replace('\r', '\n'));
    }
}

TEST_F(ApplicationTest, BoxTitleAndTextShowTheCodePagesCharacters) {
    // "Š", "€", "Ÿ" and the quotation marks are bytes 0x80 to 0x9F of the code page.
    struct Case {
        std::string appTitle, title, text;
        QString shownTitle, shownText;
    } cases[] = {
        {"TEST TITLE", "Stanje \x8A" "ibenik \x80", "Ime: \x93\x8A" "imi\x87\x94\r\x9F" "ka",
         QString::fromUtf16(u"Stanje \u0160ibenik \u20AC"), QString::fromUtf16(u"Ime: \u201C\u0160imi\u2021\u201D\n\u0178ka")},
        {"Upload \x8A" "ibenik", {}, "\xE9t\xE9", QString::fromUtf16(u"Upload \u0160ibenik"), QString::fromUtf16(u"\u00E9t\u00E9")},
    };
    // Byte 0x8A must come out as U+0160 and 0x80 as U+20AC, not as the control characters with
    // those numbers. The second row has no title of its own, so it shows that the application's
    // title is converted as well.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        App()->SetTitle(c.appTitle);
        QString title, text;
        testing_support::ModalWatch watch("MessageBox", [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        platform::ShowBox({BoxKind::Information, BoxButtons::Ok, c.title, c.text});
        EXPECT_EQ(title, c.shownTitle);
        EXPECT_EQ(text, c.shownText);
    }
}

TEST_F(ApplicationTest, HelpOpensTheProgramsOwnFileByItsNameElseSaysWhereItLooked) {
    std::vector<std::pair<std::string, int>> opened;
    // The viewer takes the place of the help window and records what it is asked to open. It holds
    // a reference to the local list, so it must be removed before the test ends.
    App()->SetHelpViewer([&](const std::string& f, int topic) {
        opened.emplace_back(f, topic);
        return true;
    });
    const std::filesystem::path folder = QCoreApplication::applicationDirPath().toStdString();
    const std::string beside = testing_support::ProgramHelpFile();
    // Only the last part of the setting counts, whether split by backslash or slash:
    // "..\..\etc\passwd" is looked for as "passwd" in the program's own folders and nowhere else.
    const struct {
        const char* setting;
        std::string opens;  // empty: not found
        const char* name;
    } cases[] = {
        {"", beside, "pendix.hlp"},
        {"C:\\Kavro\\pendix.hlp", beside, "pendix.hlp"},
        {"C:\\KAVRO\\PENDIX.HLP", beside, "PENDIX.HLP"},  // letter case aside
        {"/tmp/pendix.hlp", beside, "pendix.hlp"},
        {"..\\..\\pendix.hlp", beside, "pendix.hlp"},
        {"C:\\Kavro\\", beside, "pendix.hlp"},  // a folder alone: the program's own
        {"C:\\Kavro\\other.hlp", "", "other.hlp"},
        {"..\\..\\etc\\passwd", "", "passwd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        opened.clear();
        // Clears the boxes of the previous row, so that the counts below belong to this row alone.
        platform::testing::Reset();
        App()->SetHelpFile(c.setting);
        if (c.opens.empty()) platform::testing::QueueAnswer(BoxAnswer::Ok);
        EXPECT_EQ(App()->HelpContext(4), !c.opens.empty());
        if (!c.opens.empty()) {
            EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{c.opens, 4}}));
            EXPECT_TRUE(platform::testing::ShownBoxes().empty());
            continue;
        }
        EXPECT_TRUE(opened.empty());
        ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
        EXPECT_EQ(platform::testing::ShownBoxes()[0].kind, BoxKind::Error);
        // The message gives the name without its folder, then both folders searched. With the
        // program in /x/bin, the second is /x/share/tolvane, the ".." being resolved.
        EXPECT_EQ(platform::testing::ShownBoxes()[0].text,
                  std::string("The help file \"") + c.name + "\" was not found. It was looked for in:\n" +
                      folder.string() + "\n" + (folder / ".." / "share" / "tolvane").lexically_normal().string());
    }
    App()->SetHelpFile({});
    App()->SetHelpViewer({});
}

TEST_F(ApplicationTest, ProcessMessagesHandlesWhatIsWaitingOnce) {
    // The counter is shared with the timer's closure, so it stays valid even if the timer fires
    // after the test has ended.
    auto handled = std::make_shared<int>(0);
    QTimer::singleShot(0, [handled] { ++*handled; });
    platform::ui::Application::ProcessMessages();
    EXPECT_EQ(*handled, 1);
    EXPECT_FALSE(App()->Terminated());
}

}  // namespace
