// A person signing on through the windows, by keyboard, in every outcome: the
// connect sequence of a real component against the stand-in server.
#include "SignonFixture.h"

#include "signon/Loginfrm.h"
#include "platform/ui/Application.h"
#include "signon/qt/seldiv_qt.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace rpc;
using namespace signon;

namespace {

using namespace signon_test;
using platform::BoxKind;

// Each test lays out what is to happen before it connects: Serve starts the server, and Expect
// names a window and gives the handler that acts in it. Connect then runs the whole sequence, so
// the handlers do their work inside that call, and the values they leave in the test's local
// variables are checked after it returns. A box that an action will raise needs its Answer queued
// before the action.
class SignonFlow : public SignonTest {};

// The box must be a QPlainTextEdit: the cast gives null for any other widget, and its result is
// used unchecked. Lines come back joined by "\n", which is why the expected texts are written with
// it.
std::string Plain(QWidget* box) { return qobject_cast<QPlainTextEdit*>(box)->toPlainText().toStdString(); }

TEST_F(SignonFlow, AcceptedCodesSignOnAndShowTheServersMessage) {
    Serve(/*withMessage=*/true);
    std::vector<std::string> status;
    // The handlers capture these variables by reference. That holds because Connect has run them
    // before it returns, while the variables still exist.
    std::string intro;
    Expect("frmSignon", [&](QWidget* w) {
        for (const char* name : {"lblServer", "lblVolume", "lblUCI", "lblPort"})
            status.push_back(Part<QLabel>(w, name)->text().toStdString());
        intro = Plain(Part(w, "introText"));
        // The focus is checked before typing, since the keys go to whichever part has it.
        EXPECT_EQ(Focused(), Part(w, "accessCode"));
        // Elsewhere the same user signs on in capitals, so an accepted sign-on here shows that the
        // case of the letters makes no difference.
        SignOnWith("pharm2", "pharm2pass!");  // typed in small letters
    });
    std::string message;
    Expect("frmSignonMsg", [&](QWidget* w) {
        message = Plain(Part(w, "mmoMsg"));
        // Return closes the message window, and only then can Connect go on to its end.
        Press(Qt::Key_Return);
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);

    // The text after << is evaluated only when the assertion fails, that is when there is an
    // error, so error->what() is not reached on an empty error.
    ASSERT_FALSE(error) << error->what();
    EXPECT_TRUE(rpc.Connected());
    EXPECT_EQ(status, (std::vector<std::string>{"TOLVANE TEST", "TST", "TLV", "9200"}));
    EXPECT_EQ(intro, "Tolvane test system.\nFor drug accountability uploads only.");
    EXPECT_EQ(message, "Welcome to the test server.\nSecond line of the message.");
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(CurrentSignonWindow(), nullptr);  // disposed of by the sequence
    // The codes travelled scrambled: neither is in any message the server received.
    for (const std::string& received : standin().server().ReceivedMessages()) {
        // Both spellings are looked for: the code was typed in small letters, but it could have
        // been turned to capitals before it was sent.
        EXPECT_EQ(received.find("PHARM2PASS!"), std::string::npos);
        EXPECT_EQ(received.find("pharm2pass!"), std::string::npos);
    }
}

TEST_F(SignonFlow, TheServersTextsShowTheCodePagesCharacters) {
    // Bytes 0x80 to 0x9F of the code page are characters ("\x8A" is "\u0160"), not controls.
    Serve(/*withMessage=*/true, "[intro]\nline = Ljekarna \x8A" "ibenik \x80 \x84\x9F\x93\n"
                                "[message]\nline = Dobro do\x9A" "li, \x8C\n");
    // Kept as QString rather than read through Plain, so that the comparison is of Unicode
    // characters and not of UTF-8 bytes.
    QString intro, message;
    Expect("frmSignon", [&](QWidget* w) {
        intro = qobject_cast<QPlainTextEdit*>(Part(w, "introText"))->toPlainText();
        SignOnWith("PHARM2", "PHARM2PASS!");
    });
    Expect("frmSignonMsg", [&](QWidget* w) {
        message = qobject_cast<QPlainTextEdit*>(Part(w, "mmoMsg"))->toPlainText();
        Press(Qt::Key_Return);
    });
    TRPCKavro rpc;
    ASSERT_FALSE(Connect(rpc));
    // Only the end is compared, as the scenario's own introduction comes first, and the leading
    // "\n" shows that the added text is a line of its own. Byte 0x8A must arrive as U+0160, 0x80
    // as U+20AC, 0x84 as U+201E, 0x9F as U+0178 and 0x93 as U+201C.
    EXPECT_TRUE(intro.endsWith(QString::fromUtf16(u"\nLjekarna \u0160ibenik \u20AC \u201E\u0178\u201C"))) << intro.toStdString();
    // Here 0x9A must become U+0161 and 0x8C U+0152: the message window needs the same conversion
    // as the introduction, though its text comes by another call.
    EXPECT_TRUE(message.endsWith(QString::fromUtf16(u"\nDobro do\u0161li, \u0152"))) << message.toStdString();
}

TEST_F(SignonFlow, WithoutAMessageTheWindowClosesSignedOn) {
    Serve(/*withMessage=*/false);
    // Only the sign-on window has a handler. With no message to show, the sequence must reach its
    // end without opening frmSignonMsg.
    Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM2", "PHARM2PASS!"); });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_TRUE(rpc.Connected());
}

TEST_F(SignonFlow, CodesNotAcceptedEmptyTheFieldsAndTheNextTrySignsOn) {
    Serve(false);
    Expect("frmSignon", [](QWidget* w) {
        auto* access = Part<QLineEdit>(w, "accessCode");
        auto* verify = Part<QLineEdit>(w, "verifyCode");
        // The warning box comes up while the keys of SignOnWith are still being handled, so its
        // answer has to be waiting already.
        Answer();
        SignOnWith("PHARM2", "WRONG");
        // A pair that is not accepted leaves the same window open, which is why the second try can
        // be made from this same handler.
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(access->text(), "");
        EXPECT_EQ(verify->text(), "");
        EXPECT_EQ(Focused(), access);
        access->undo();  // nothing of the code is kept to undo
        EXPECT_EQ(access->text(), "");
        // The tag is still 0 after the failed try; an accepted pair sets it to 1.
        EXPECT_EQ(qobject_cast<TfrmSignonQt*>(w)->Form().Tag(), 0);
        SignOnWith("PHARM2", "PHARM2PASS!");
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    const auto& boxes = platform::testing::ShownBoxes();
    // Exactly one box for two tries: the first brings the warning and the second, accepted, adds
    // nothing.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, BoxKind::Warning);
    EXPECT_EQ(boxes[0].text, "Not a valid ACCESS CODE/VERIFY CODE pair.");
}

TEST_F(SignonFlow, RefusedCancelledOrClosedEndsTheConnectNotSignedOn) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> act;
        // The boxes the case must show, in order; an empty list means that it must end without a
        // word to the user.
        std::vector<std::string> boxes;
    } cases[] = {
        {"refused by the server",
         [](QWidget*) {
             Answer();
             SignOnWith("LOCK1", "LOCK1PASS!");
         },
         {"This account is locked. Call the IRM help desk."}},
        {"Escape", [](QWidget*) { Press(Qt::Key_Escape); }, {}},
        {"Cancel by its access key", [](QWidget*) { Press(Qt::Key_C, Qt::AltModifier); }, {}},
        {"the close box", [](QWidget* w) { w->close(); }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(false);
        // The shown boxes are compared as a whole list, so the refusal box of the first case must
        // not be carried over into the next.
        platform::testing::Reset();
        Expect("frmSignon", c.act);
        TRPCKavro rpc;
        auto error = Connect(rpc);
        ASSERT_TRUE(error);
        // All four ways out give the same error code. A caller can't tell a refusal from a cancel
        // by the code; the refusal has been explained to the user in its box.
        EXPECT_EQ(error->ErrorCode(), 20004);
        EXPECT_FALSE(rpc.Connected());
        EXPECT_EQ(BoxTexts(), c.boxes);
        // This has something to check only in the refused case, whose box must be a plain one and
        // not the warning used for a pair that is not accepted.
        for (const auto& box : platform::testing::ShownBoxes()) EXPECT_EQ(box.kind, BoxKind::Plain);
    }
}

TEST_F(SignonFlow, AFailedSetUpCallFailsTheConnectWithItsErrorAndShowsNoWindow) {
    // The added text begins with a line break so that the [faults] heading stands on a line of its
    // own after the scenario. No window is expected: the set-up call comes before the window is
    // shown, and its failure must end the connect there.
    Serve(false, "\n[faults]\nprocedure QLN SIGNON SETUP = error Sign-on set-up unavailable\n");
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_TRUE(error);
    // A failed call has the code 20002, which sets it apart from the 20004 of a sign-on that was
    // refused or cancelled.
    EXPECT_EQ(error->ErrorCode(), 20002);
    EXPECT_NE(std::string(error->what()).find("Sign-on set-up unavailable"), std::string::npos) << error->what();
    EXPECT_FALSE(rpc.Connected());
    EXPECT_EQ(CurrentSignonWindow(), nullptr);
}

TEST_F(SignonFlow, AFailedIntroductionIsReportedAndTheWindowStillSignsOn) {
    Serve(false, "\n[faults]\nprocedure QLN INTRO MSG = error Introduction unavailable\n");
    // A recognisable name is put in first, so that a change made by the sign-on window would show
    // both while it is open and after it has closed.
    platform::ui::App()->SetHelpFile("before.hlp");
    // This box is raised by fetching the introduction and not by a key the handler presses, so the
    // answer must be queued before Connect.
    Answer();  // the general error box
    // The starting text is one that the window would not show, so the empty introduction expected
    // below can only come from the handler having run.
    std::string intro = "unread";
    std::string help;
    Expect("frmSignon", [&](QWidget* w) {
        intro = Plain(Part(w, "introText"));
        // Read while the window is open; the check after Connect covers the time when it has
        // closed.
        help = platform::ui::App()->HelpFile();
        SignOnWith("PHARM2", "PHARM2PASS!");
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_EQ(intro, "");
    EXPECT_EQ(help, "before.hlp");  // not changed, so nothing to put back either
    EXPECT_EQ(platform::ui::App()->HelpFile(), "before.hlp");
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].kind, BoxKind::Error);
    EXPECT_NE(BoxTexts()[0].find("Introduction unavailable"), std::string::npos) << BoxTexts()[0];
    // The help file name belongs to the application object, which outlives the test, so the name
    // used here is taken out again for the tests that follow.
    platform::ui::App()->SetHelpFile("");
}

TEST_F(SignonFlow, AServerThatAsksNoCodesSignsOnWithoutTheWindow) {
    standin::Scenario scenario = standin::Scenario::Parse(ScenarioText(false));
    // The parsed scenario is changed before the server is made from it: with askCodes off and a
    // user named in autoUser, the component has no codes to ask for.
    scenario.askCodes = false;
    scenario.autoUser = "PHARMACIST,TWO";
    testing_support::RunningStandin quiet(scenario);
    TRPCKavro rpc;
    // The server was made here and not by Serve, so the component is pointed at its address and
    // port by hand.
    rpc.SetServer("127.0.0.1");
    rpc.SetListenerPort(quiet.port());
    rpc.SetRemoteProcedure("NQM IM HERE");
    // There is no separate connect: the first call opens the connection and signs on by itself. No
    // handler is set, so the sequence has to finish without a window.
    EXPECT_NO_THROW(rpc.RunProcedure());
    EXPECT_TRUE(rpc.Connected());
}

// ---- The verify code that must be changed ----------------------------------------------

TEST_F(SignonFlow, AVerifyCodeThatMustChangeIsChangedInItsWindowAndSignsOn) {
    Serve(/*withMessage=*/true);  // no message is shown on this path
    Expect("frmSignon", [](QWidget*) {
        Answer();  // "You must change your VERIFY CODE at this time."
        SignOnWith("NEW1", "CHANGEME1");
    });
    // The state of the fields is written down as text after each step and compared in one go at
    // the end, so that a failure shows the whole course of the exchange.
    std::vector<std::string> steps;
    Expect("frmVCEdit", [&](QWidget* w) {
        auto* oldCode = Part<QLineEdit>(w, "edtOldVC");
        auto* newCode = Part<QLineEdit>(w, "edtNewVC");
        auto* confirm = Part<QLineEdit>(w, "edtConfirmVC");
        // The old code is carried over from the sign-on window and can't be edited; the user only
        // types the new one, twice.
        EXPECT_FALSE(oldCode->isEnabled());
        EXPECT_EQ(oldCode->text(), "CHANGEME1");
        EXPECT_EQ(Focused(), newCode);
        // The sign-on window kept nothing of the codes it sent.
        EXPECT_EQ(Part<QLineEdit>(WindowOf(CurrentSignonWindow()), "accessCode")->text(), "");
        EXPECT_EQ(Part<QLineEdit>(WindowOf(CurrentSignonWindow()), "verifyCode")->text(), "");

        // Four mismatches: the first three keep the new code.
        Type("NEWCODE2!");
        // Tab leads from the new code to its confirmation. The loop then types only into the
        // confirmation, where the focus stays after each of the first three mismatches.
        Press(Qt::Key_Tab);
        // In rounds 1 to 3 the confirmation is emptied and keeps the focus, while NEWCODE2! stays
        // as the new code. Round 4 empties both fields and puts the focus back on the new code, so
        // the user starts over.
        for (int i = 1; i <= 4; ++i) {
            Answer();
            Type("NEWCODE3!");
            Press(Qt::Key_Return);
            steps.push_back("mismatch " + std::to_string(i) + ": new '" + newCode->text().toStdString() +
                            "' confirm '" + confirm->text().toStdString() + "' focus " +
                            Focused()->objectName().toStdString());
        }
        // A code the server rejects, then one it takes.
        Answer();
        // SignOnWith serves here because this window too has two fields to fill in turn, starting
        // from the focused one. The two entries agree, so the confirmation check is passed and the
        // server decides: SHORT1 has 6 characters, fewer than the 8 it asks for.
        SignOnWith("SHORT1", "SHORT1");
        steps.push_back("rejected: new '" + newCode->text().toStdString() + "' confirm '" +
                        confirm->text().toStdString() + "'");
        // The last answer is for the box that reports the change. NEWCODE2! has 9 characters with
        // letters, a digit and a punctuation mark, so it meets the rule.
        Answer();
        SignOnWith("NEWCODE2!", "NEWCODE2!");
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "mismatch 1: new 'NEWCODE2!' confirm '' focus edtConfirmVC",
                         "mismatch 2: new 'NEWCODE2!' confirm '' focus edtConfirmVC",
                         "mismatch 3: new 'NEWCODE2!' confirm '' focus edtConfirmVC",
                         "mismatch 4: new '' confirm '' focus edtNewVC",
                         "rejected: new '' confirm ''",
                     }));
    // Shown for the first three mismatches. The fourth box leaves out "Try again.", in step with
    // the emptied fields.
    const std::string tryAgain = "Your VERIFY code was not changed.\rThe confirmation code does not match.  Try again.\r";
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "You must change your VERIFY CODE at this time.",
                              tryAgain,
                              tryAgain,
                              tryAgain,
                              "Your VERIFY code was not changed.\rThe confirmation code does not match.\r",
                              "Your VERIFY code was not changed.\rEnter 8 to 20 characters, with at least one letter "
                              "and one digit or punctuation mark.\r",
                              "Your VERIFY CODE has been changed",
                          }));
    EXPECT_EQ(platform::testing::ShownBoxes().front().kind, BoxKind::Warning);
    EXPECT_TRUE(standin().logHas("-> verify code changed"));
}

TEST_F(SignonFlow, CancellingTheVerifyCodeChangeLeavesTheUserNotSignedOn) {
    Serve(false);
    Expect("frmSignon", [](QWidget*) {
        Answer();
        SignOnWith("NEW1", "CHANGEME1");
    });
    // The codes themselves were accepted, but that alone does not sign the user on: while the
    // change is outstanding, leaving this window counts as cancelling and gives the same 20004.
    Expect("frmVCEdit", [](QWidget*) { Press(Qt::Key_Escape); });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 20004);
}

// ---- Divisions -------------------------------------------------------------------------

TEST_F(SignonFlow, TheChosenDivisionsOwnCodeIsSent) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;  // from no entry marked: the first key picks one
        // The code the server must receive. The list is sorted as 502, 500, 501, so one Down gives
        // 502, two give 500 and End gives 501. From End, three Ups go to 500, then 502, and stay
        // there, as the list does not wrap round. In "CLINIC (WEST) PHARMACY (502)" the code is in
        // the last brackets, and WEST must not be taken for it.
        const char* code;
    } cases[] = {
        {"a name holding a bracket", {Qt::Key_Down}, "502"},
        {"the second entry", {Qt::Key_Down, Qt::Key_Down}, "500"},
        {"the last entry", {Qt::Key_End}, "501"},
        {"back up to the first", {Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}, "502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(false);
        Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM1", "PHARM1PASS!"); });
        std::vector<std::string> entries;
        std::string chosenCode;
        Expect("SelDivForm", [&](QWidget* w) {
            auto* window = qobject_cast<TSelDivFormQt*>(w);
            entries = window->Entries();
            EXPECT_EQ(Focused(), Part(w, "DivListBox"));
            for (Qt::Key key : c.keys) Press(key);
            Press(Qt::Key_Return);
            // Read after Return has closed the choice: the form is still there while the handler
            // runs, and its state holds what was chosen.
            chosenCode = window->Form().State().SelectedDivisionCode;
        });
        TRPCKavro rpc;
        auto error = Connect(rpc);
        ASSERT_FALSE(error) << error->what();
        // Sorted as a person reads them, whatever order the server sent.
        EXPECT_EQ(entries, (std::vector<std::string>{"CLINIC (WEST) PHARMACY (502)", "MAIN PHARMACY (500)",
                                                     "OUTPATIENT PHARMACY (501)"}));
        // The server's log shows what was really sent, while the check below shows what the form
        // kept; the two must agree.
        EXPECT_TRUE(standin().logHas(std::string("-> division ") + c.code));
        EXPECT_EQ(chosenCode, c.code);
    }
}

TEST_F(SignonFlow, NoReplyToTheChosenDivisionStillSignsOn) {
    // Nothing is relied on from "QLN DIVISION SET": a server may answer it with no data.
    Serve(false, "\n[faults]\nprocedure QLN DIVISION SET = reply\n");
    Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM1", "PHARM1PASS!"); });
    Expect("SelDivForm", [](QWidget*) {
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_TRUE(rpc.Connected());
    EXPECT_TRUE(BoxTexts().empty());
    // The first entry, 502, did reach the server, and only its reply was replaced. The empty reply
    // is therefore what the client had to cope with.
    EXPECT_TRUE(standin().logHas("-> division 502 reply replaced"));
    // Called directly on the open session, the same replaced reply comes back as an empty string
    // and not as an exception.
    EXPECT_EQ(SetDivision("500", rpc), "");  // no line, no error
    rpc.SetRemoteProcedure("NQM IM HERE");  // the session goes on
    rpc.RunProcedure();
    // A full call with its usual result shows that the empty reply has not put the client and the
    // server out of step.
    EXPECT_EQ(rpc.Results(), std::vector<std::string>{"1"});
}

TEST_F(SignonFlow, TheDivisionListMarksNoEntryUntilOneIsPicked) {
    Serve(false);
    Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM1", "PHARM1PASS!"); });
    Expect("SelDivForm", [](QWidget* w) {
        auto* list = Part<QListWidget>(w, "DivListBox");
        EXPECT_EQ(Focused(), list);
        // How a row looks: the colour beyond its text, at its right end.
        const auto rowColour = [list](int row) {
            const QRect r = list->visualItemRect(list->item(row));
            // The row's rectangle is in the coordinates of the viewport, so it is the viewport
            // that is grabbed, and afresh on each call to show the row as it is then. The point
            // lies 2 pixels in from the right edge, at half height, clear of the text.
            return list->viewport()->grab().toImage().pixelColor(r.right() - 2, r.center().y());
        };
        const QColor plain = list->palette().color(QPalette::Base);
        // Qt keeps the current item and the selected items apart, so both are checked: a current
        // row without a selection would still be a place to start from that nobody picked.
        EXPECT_EQ(list->currentItem(), nullptr);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_EQ(rowColour(0), plain);
        EXPECT_EQ(rowColour(1), plain);
        Press(Qt::Key_Down);  // the first entry, now marked as chosen
        // The size is asserted first, since front() of an empty list is undefined.
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front(), list->item(0));
        EXPECT_NE(rowColour(0), plain);
        // The second row must stay plain, which shows that the mark belongs to the picked row and
        // not to the list as a whole.
        EXPECT_EQ(rowColour(1), plain);
        Press(Qt::Key_Return);
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_TRUE(standin().logHas("-> division 502"));
}

TEST_F(SignonFlow, ASingleDivisionMustStillBePickedAndOkWithoutAChoiceSaysSo) {
    Serve(false);
    Expect("frmSignon", [](QWidget*) { SignOnWith("SOLO1", "SOLO1PASS!"); });
    Expect("SelDivForm", [](QWidget* w) {
        Answer();
        Press(Qt::Key_Return);  // nothing chosen yet
        // OK without a choice only shows its box. Even a list with one entry does not choose it
        // for the user.
        EXPECT_TRUE(w->isVisible());
        Answer();
        QTest::mouseClick(Part<QPushButton>(w, "btnHelp"), Qt::LeftButton);
        auto* list = Part<QListWidget>(w, "DivListBox");
        // The centre of the row in viewport coordinates, so both mouse events below go to the
        // viewport and not to the list itself.
        const QPoint entry = list->visualItemRect(list->item(0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, entry);  // a double click starts with a click
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, entry);
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              "A Division was not selected!",
                              "Select a division from the list and click OK.  A division must be selected in order "
                              "to continue with your signon.  To abort process click on Cancel but signon will NOT "
                              "be completed.",
                          }));
    // There is no Return after the double click, so the division can only have been sent because
    // the double click both picked the entry and confirmed it.
    EXPECT_TRUE(standin().logHas("-> division 600"));
}

TEST_F(SignonFlow, NoDivisionsShowNoWindowAndCancellingTheChoiceEndsTheConnect) {
    Serve(false);
    Expect("frmSignon", [](QWidget*) { SignOnWith("PHARM2", "PHARM2PASS!"); });
    TRPCKavro none;
    EXPECT_FALSE(Connect(none));
    // The name is looked for with its quotes, as the log writes a call. A user without divisions
    // must cause no such call at all.
    EXPECT_FALSE(standin().logHas("\"QLN DIVISION SET\""));
    // The first session is ended before the second component signs on to the same server.
    none.SetConnected(false);

    Expect("frmSignon", [](QWidget*) { SignOnWith("SOLO1", "SOLO1PASS!"); });
    // Differs from the empty string expected below, so a handler that never ran can't pass for a
    // cancelled choice.
    std::string chosen = "not asked";
    Expect("SelDivForm", [&](QWidget* w) {
        Press(Qt::Key_Escape);
        chosen = qobject_cast<TSelDivFormQt*>(w)->Form().State().SelectedDivision;
    });
    TRPCKavro cancelled;
    auto error = Connect(cancelled);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode(), 20004);
    EXPECT_EQ(chosen, "");
}

}  // namespace
