// The sign-on windows as a person meets them: their parts, fonts and colours,
// the keyboard, the code fields, the window menu and the message window.
#include "SignonFixture.h"

#include "platform/ui/Application.h"
#include "platform/ui/FormParts.h"
#include "signon/Loginfrm.h"
#include "signon/VCEdit.h"
#include "signon/seldiv.h"
#include "signon/SignonReplies.h"
#include "signon/qt/frmSignonMessage_qt.h"
#include "rpc/Nqmut1.h"

#include <filesystem>
#include <fstream>

#include <QAccessible>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace signon;

using namespace rpc;

namespace {

using namespace signon_test;

class SignonWindow : public SignonTest {
protected:
    // Acts on the next popup menu: presses the access key of one of its items.
    static void ChooseFromMenu(Qt::Key accessKey, QStringList* items = nullptr) {
        // To be started before the menu is opened, since opening it may not return until the menu
        // has closed; the timer then fires from within the menu's own event loop. It has no parent
        // and removes itself once a menu was found.
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, [poll, accessKey, items] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            // Stopped before the key is sent: the chosen item opens a window, and events handled
            // there would let the timer fire again. It is deleted later because this code runs
            // from its own signal.
            poll->stop();
            poll->deleteLater();
            // Read before the key press, which closes the menu.
            if (items)
                for (QAction* action : menu->actions()) *items << action->text();
            QTest::keyClick(menu, accessKey);
        });
        poll->start();
    }
};

TEST_F(SignonWindow, PartsFontsAndTheKeyboardAreAsLaidOut) {
    Serve(false);
    Expect("frmSignon", [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "TOLVANE Sign-on");
        EXPECT_EQ(w->font().pixelSize(), 18);
        // "System" is not on this desktop: its default sans-serif stands in.
        EXPECT_NE(QFontInfo(w->font()).family(), "System");
        for (const char* name : {"Label3", "Label4", "Label5", "Label6"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(Part<QLabel>(w, name)->font().pixelSize(), 15);
            EXPECT_FALSE(Part<QLabel>(w, name)->font().bold());
        }
        for (const char* name : {"lblServer", "lblVolume", "lblUCI", "lblPort"}) EXPECT_TRUE(Part<QLabel>(w, name)->font().bold()) << name;
        EXPECT_EQ(Part<QLabel>(w, "Label1")->text(), "Access Code:");
        EXPECT_EQ(Part<QLabel>(w, "Label2")->text(), "Verify Code:");
        EXPECT_EQ(Part<QPushButton>(w, "btnOk")->text(), "&OK");
        EXPECT_EQ(Part<QPushButton>(w, "btnCancel")->text(), "&Cancel");
        EXPECT_EQ(Part(w, "Panel7")->height(), 120);
        EXPECT_EQ(Part(w, "Panel8")->width(), 349);
        EXPECT_EQ(Part(w, "Image1")->geometry(), QRect(8, 8, 117, 78));
        const int boxes[] = {165, 109, 85, 117};
        // The boxes are Bevel2 to Bevel5, so boxes[0], 165, is the width of Bevel2.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Part(w, ("Bevel" + std::to_string(i + 2)).c_str())->width(), boxes[i]);
        EXPECT_EQ(Part(w, "Bevel1")->height(), 26);
        EXPECT_EQ(Part<QPlainTextEdit>(w, "introText")->palette().color(QPalette::Base), QColor(0xFF, 0xFB, 0xF0));
        EXPECT_TRUE(Part<QPlainTextEdit>(w, "introText")->isReadOnly());

        // Tab goes around in the window's order, starting in the access code.
        std::vector<std::string> order;
        // Each name is noted before Tab is pressed, so the first is where the focus starts. Six
        // rounds over five stops show that it comes back to the access code.
        for (int i = 0; i < 6; ++i) {
            order.push_back(Focused()->objectName().toStdString());
            Press(Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<std::string>{"accessCode", "verifyCode", "btnOk", "btnCancel", "introText",
                                                   "accessCode"}));
        // Every control a person uses or reads is named for a screen reader.
        for (QWidget* part : w->findChildren<QWidget*>()) {
            // Leaves out what a person cannot reach or see, and parts without an object name,
            // which the failure text could not point to.
            if (part->focusPolicy() == Qt::NoFocus || !part->isVisible() || part->objectName().isEmpty()) continue;
            auto* accessible = QAccessible::queryAccessibleInterface(part);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << part->objectName().toStdString();
        }
        // Escape gives the sign-on up, which lets Connect return, with an error.
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
}

TEST_F(SignonWindow, CodeFieldsUpperCaseAsTypedShowStarsAndGiveNothingAway) {
    Serve(false);
    Expect("frmSignon", [](QWidget* w) {
        for (const char* name : {"accessCode", "verifyCode"}) {
            SCOPED_TRACE(name);
            auto* field = Part<QLineEdit>(w, name);
            field->setFocus();
            Type("ab1;");
            // Sent as a key event with its own text, because the field has to turn the character
            // itself, 0xE9, into its capital 0xC9. The digit and the semicolon typed before it
            // stay as they are.
            QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
            Type("z");
            EXPECT_EQ(field->text(), QString::fromLatin1("AB1;\xC9Z"));
            // The code page's own letters too: y diaeresis has its capital at 0x9F;
            // the euro sign is a character of it, A macron is not.
            for (char16_t c : {u'\u00FF', u'\u20AC', u'\u0100'})
                QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(QChar(c)), Qt::NoModifier);
            // Three characters were sent and two arrived: the capital of y diaeresis and the euro
            // sign. The A macron is dropped, not replaced by another letter.
            EXPECT_EQ(field->text(), QString::fromUtf16(u"AB1;\u00C9Z\u0178\u20AC"));
            EXPECT_EQ(field->echoMode(), QLineEdit::Password);
            // 42 is the character code of the star.
            EXPECT_EQ(field->styleSheet(), "lineedit-password-character: 42");
            EXPECT_FALSE(field->dragEnabled());
            // A protected field to a screen reader, whose text it never reads out.
            auto* accessible = QAccessible::queryAccessibleInterface(field);
            EXPECT_TRUE(accessible->state().passwordEdit);
            EXPECT_FALSE(accessible->text(QAccessible::Value).contains("AB1"));
            // Copying and cutting take nothing out.
            QGuiApplication::clipboard()->setText("before");
            // Selects the whole field first, since copy and cut do nothing without a selection in
            // any line edit.
            Press(Qt::Key_A, Qt::ControlModifier);
            Press(Qt::Key_C, Qt::ControlModifier);
            Press(Qt::Key_X, Qt::ControlModifier);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        }
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
}

TEST_F(SignonWindow, TheWindowMenuOffersPropertiesAndGivesTheFocusBackToTheFieldItCameFrom) {
    Serve(false);
    std::vector<QStringList> menus;
    std::vector<std::string> focusAfter;
    Expect("frmSignon", [&](QWidget* w) {
        // The right button on a part that would take the focus itself, or on one that would not.
        const auto rightClickOn = [w](const char* name) {
            return [w, name] {
                QWidget* part = Part(w, name);
                // The click goes to the window, not to the part, so Qt itself finds what lies
                // under the pointer, as it does for a real mouse. The point must therefore be in
                // the window's coordinates.
                QTest::mouseClick(w->windowHandle(), Qt::RightButton, {}, part->mapTo(w, part->rect().center()));
            };
        };
        const std::function<void()> ways[] = {
            rightClickOn("lblPort"),
            rightClickOn("introText"),
            rightClickOn("btnOk"),
            [] { Press(Qt::Key_F10, Qt::ShiftModifier); },
            [] { Press(Qt::Key_Menu); },
        };
        // Not the field the window starts in, so a focus that merely fell back to the start would
        // show up as "accessCode".
        Part(w, "verifyCode")->setFocus();
        for (const auto& open : ways) {
            menus.emplace_back();
            // The pointer into the vector holds for this round only: the list is filled while
            // open() is being handled, before the next emplace_back can move the elements.
            ChooseFromMenu(Qt::Key_P, &menus.back());
            // Prepared before open(), like the menu's answer, because the properties window
            // appears while the menu choice is being carried out.
            Expect("SignonConfiguration", [](QWidget* p) {
                EXPECT_EQ(p->windowTitle(), "Sign-on Properties");
                Press(Qt::Key_Escape);
            });
            open();
            // The window becomes active again only as events are handled after the properties
            // window has closed; the focus read before that could be none.
            EXPECT_TRUE(QTest::qWaitFor([w] { return QApplication::activeWindow() == w; }));
            focusAfter.push_back(Focused() ? Focused()->objectName().toStdString() : "none");
        }
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    // Five ways to open the menu, and each time the same single item.
    EXPECT_EQ(menus, std::vector<QStringList>(5, QStringList{"&Properties..."}));
    EXPECT_EQ(focusAfter, std::vector<std::string>(5, "verifyCode"));
}

TEST_F(SignonWindow, F1OpensTheSignonHelpTopicOfTheProgramsHelpFile) {
    Serve(false);
    RecordedHelp help(standin().root());
    Expect("frmSignon", [](QWidget*) {
        Press(Qt::Key_F1);
        Press(Qt::Key_Escape);
    });
    TRPCKavro rpc;
    EXPECT_TRUE(Connect(rpc));
    // Stops the test here if the help was not opened once, since the next lines read the first
    // entry.
    ASSERT_EQ(help.opened.size(), 1u);
    EXPECT_EQ(help.opened[0].first, help.file);
    EXPECT_EQ(help.opened[0].second, 1);
    EXPECT_EQ(platform::ui::App()->HelpFile(), "before.hlp");  // put back when the window closed
}

// The division choice and the verify code change have no topic of the system's:
// F1 opens ours, and their Help buttons keep their own boxes.
TEST_F(SignonWindow, F1InTheDivisionAndVerifyCodeWindowsOpensTheirTopicsAndHelpKeepsItsBox) {
    Serve(false);
    RecordedHelp help(standin().root());
    // PHARM1 has more than one division, so the division window follows the sign-on window.
    Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM1", "PHARM1PASS!"); });
    Expect("SelDivForm", [&](QWidget*) {
        Press(Qt::Key_F1);
        // Help is recorded as events are handled, so the test waits for it before it goes on to
        // the Help button.
        EXPECT_TRUE(QTest::qWaitFor([&] { return help.opened.size() == 1; }));
        // The answer is laid ready before Alt+H brings up the box it is meant for.
        Answer();
        Press(Qt::Key_H, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([] { return !platform::testing::ShownBoxes().empty(); }));
        // Picks a division and confirms it, so this sign-on goes through and Connect returns no
        // error. The second half of the test uses the connected component.
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
    });
    TRPCKavro rpc;
    ASSERT_FALSE(Connect(rpc));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{TSelDivForm::kHelpText}));
    // Forgets the box of the division window. Otherwise the wait for a shown box below would be
    // over at once, and the count of one at the end would be two.
    platform::testing::Reset();

    TVCEdit editor;
    editor.SetRPCKavro(&rpc);
    Expect("frmVCEdit", [&](QWidget*) {
        Press(Qt::Key_F1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return help.opened.size() == 2; }));
        Answer();
        Press(Qt::Key_H, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([] { return !platform::testing::ShownBoxes().empty(); }));
        Press(Qt::Key_Escape);
    });
    // The window is left with Escape, so no verify code was changed.
    EXPECT_FALSE(editor.ChangeVC());
    // Both topics are opened in the program's one help file, in the order of the key presses.
    EXPECT_EQ(help.opened, (std::vector<std::pair<std::string, int>>{{help.file, TSelDivForm::kHelpTopic},
                                                                     {help.file, TfrmVCEdit::kHelpTopic}}));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("Enter a new verify code and then confirm it."), std::string::npos);
}

// ---- The server's replies, also where they are short or odd ----------------------------

TEST_F(SignonWindow, ARepliedVerdictIsActedOnOnlyWhenTheWholeReplyCanBeRead) {
    // The function is empty when the reply could be read and its verdict was no; the text built
    // below names "QLN AV CODE" and the reason when it could not.
    const std::string notCompleted = "Error encountered.\nFunction was: \nError was: Sign-on was not completed.";
    const auto unreadable = [](const std::string& why) {
        return "Error encountered.\nFunction was: QLN AV CODE: the server's reply could not be read (" + why +
               ")\nError was: Sign-on was not completed.";
    };
    struct Case {
        const char* name;
        const char* reply;   // the server's "QLN AV CODE" reply, each | a line break
        const char* access;  // the user whose codes are typed (the server signs that user on)
        std::string error;   // the connect's error, "" when signed on
        std::vector<std::string> boxes;
        // No value means that the window is not shown; an empty list means it is shown without
        // lines, as for a count of -1.
        std::optional<std::vector<std::string>> message;  // the message window's lines, when shown
        bool changeOffered = false;
    } cases[] = {
        // A user with divisions: neither a box of the window's own nor the division choice.
        {"five lines of success", "1|0|0|||", "PHARM1", unreadable("it has 5 lines; line 5 is needed"), {}, {}},
        {"a count beyond the lines", "1|0|0|||2|only one|", "PHARM1",
         unreadable("line 5 counts 2 message lines, and the reply holds 1"), {}, {}},
        {"the largest count there is", "1|0|0|||2147483647|only one|", "PHARM2",
         unreadable("line 5 counts 2147483647 message lines, and the reply holds 1"), {}, {}},
        {"a count that is no number", "1|0|0|||x|", "PHARM2",
         unreadable("line 5, the count of message lines, is not a whole number"), {}, {}},
        {"too short for a verdict", "1|0|", "PHARM2", unreadable("it has 2 lines; line 2 is needed"), {}, {}},
        {"not accepted, with no text to show", "0|0|0|", "PHARM2", unreadable("it has 3 lines; line 3 is needed"),
         {}, {}},
        {"a negative count", "1|0|0|||-1|", "PHARM2", "", {}, std::vector<std::string>{}},
        {"the count that fills the reply", "1|0|0|||2|one|two|", "PHARM2", "", {},
         std::vector<std::string>{"one", "two"}},
        {"refused and to change: refused", "0|1|1|Go away.||0|", "PHARM2", notCompleted, {"Go away."}, {}},
        {"to change though not accepted", "0|0|1|||0|", "PHARM2", notCompleted,
         {"You must change your VERIFY CODE at this time."}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts a server whose scenario answers the verdict call with this reply,
        // whichever codes are typed.
        Serve(false, std::string("\n[faults]\nprocedure QLN AV CODE = reply ") + c.reply + "\n");
        // Clears the boxes recorded by the case before, which BoxTexts would otherwise count in
        // this one.
        platform::testing::Reset();
        // One answer for each box expected, given in advance because the boxes come up while
        // Connect is still running.
        for (std::size_t i = 0; i < c.boxes.size(); ++i) Answer();
        const QString access = c.access;
        // The codes follow one pattern, "PHARM2" with "PHARM2PASS!". The name is captured by value
        // as the handler runs later, from within Connect.
        Expect("frmSignon", [access](QWidget*) { SignOnWith(access, access + "PASS!"); });
        std::optional<std::vector<std::string>> message;
        if (c.message) {
            Expect("frmSignonMsg", [&](QWidget* w) {
                message = qobject_cast<TfrmSignonMsgQt*>(w)->Lines();
                Press(Qt::Key_Return);
            });
        }
        // Escape declines the change, which is why that case ends as not completed.
        if (c.changeOffered) Expect("frmVCEdit", [](QWidget*) { Press(Qt::Key_Escape); });
        TRPCKavro rpc;
        auto error = Connect(rpc);
        EXPECT_EQ(error ? std::string(error->what()) : "", c.error);
        if (error) {
            // All failures share one code, whether the reply was unreadable or the answer was no;
            // only the text tells them apart.
            EXPECT_EQ(error->ErrorCode(), 20004);
        }
        EXPECT_EQ(rpc.Connected(), c.error.empty());
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(message, c.message);
        // No sign-on window stays behind, also when the reply broke off in the middle.
        EXPECT_EQ(CurrentSignonWindow(), nullptr);
    }
}

TEST(SignonReplies, TheSetUpAsksForCodesUnlessLineFiveIsExactlyOne) {
    const ReplyLines five{"S", "V", "U", "P", ""};
    EXPECT_TRUE(CodesAsked(five));
    // "01" and "1 " would both be one if read as numbers; the line is compared as text, so they
    // still ask for codes.
    for (const char* line5 : {"0", "01", "1 ", ""}) {
        ReplyLines six = five;
        six.push_back(line5);
        EXPECT_TRUE(CodesAsked(six)) << line5;
    }
    ReplyLines none = five;
    none.push_back("1");
    EXPECT_FALSE(CodesAsked(none));
}

// ---- The message window ---------------------------------------------------------------

TEST_F(SignonWindow, TheMessageWindowKeepsCloseCentredAndEnterClosesIt) {
    TfrmSignonMsgQt window;
    window.Form().AddLines({"Line one", "Line two"});
    EXPECT_EQ(window.windowTitle(), "Signon Message");
    EXPECT_EQ(platform::ui::OuterSize(&window), QSize(435, 300));
    EXPECT_EQ(window.Lines(), (std::vector<std::string>{"Line one", "Line two"}));
    window.show();
    auto* close = Part<QPushButton>(&window, "BitBtn1");
    auto* panel = Part(&window, "Panel2");
    // Half of what the button leaves over, in whole numbers: 427 gives 176, 76 gives 0, and 40
    // gives -17, since the division rounds toward zero. At that width the button sticks out on
    // both sides but keeps its size.
    for (int width : {427, 600, 200, 76, 40}) {
        SCOPED_TRACE(width);
        window.resize(width, 273);
        // Lets the resize reach the panel and the button before their places are read.
        QApplication::processEvents();
        EXPECT_EQ(panel->width(), width);
        EXPECT_EQ(close->x(), (width - 75) / 2);
        EXPECT_EQ(close->size(), QSize(75, 25));
    }
    // Enter has to close the window from the text as well, where an edit field could take the key
    // for itself.
    for (const char* focus : {"BitBtn1", "mmoMsg"}) {
        SCOPED_TRACE(focus);
        // Shown again in each round, because the Enter of the round before has closed it.
        window.show();
        window.activateWindow();
        // Keys go to the active window, so the test cannot go on until this one is.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }));
        Part(&window, focus)->setFocus();
        Press(Qt::Key_Return);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.Lines().size(), 2u);  // Enter added no line
    }
}

}  // namespace
