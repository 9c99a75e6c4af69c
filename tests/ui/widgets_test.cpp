/*
 * Exercises the platform layer's timer, animation, form keys, kind buttons, font chooser and
 * application end on live Qt widgets. Ticks and frames arrive only while the event loop runs, so
 * the tests spin it with QTest waits and watch counters that the handlers change. Modal steps are
 * answered either by a ModalWatch callback acting on the real dialog or by an answer queued
 * beforehand. Those queues and the record of shown boxes lie outside the test objects, so the test
 * that reads the boxes resets them before and after.
 */
#include "platform/dialogs.h"
#include "platform/ui/Animate.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FontDialog.h"
#include "platform/ui/FormKeys.h"
#include "platform/timer.h"
#include "support/ModalWatch.h"

#include <QFontDialog>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using platform::TTimer;

// Walks one timer through its states: enabled at 1000 ms by default, silent while disabled,
// ticking once enabled, and silent again after being disabled. The handler only counts and notes
// its thread, so each check compares a count before and after a stretch of event loop.
TEST(TimerTest, FiresOnTheWindowThreadOnlyWhileEnabled) {
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    int fired = 0;
    QThread* firedOn = nullptr;
    // Disabled before the short interval and the handler are set, so the 30 ms wait below would
    // expose a timer that starts merely because it has both.
    timer.SetEnabled(false);
    timer.SetInterval(5);
    timer.SetOnTimer([&] {
        ++fired;
        firedOn = QThread::currentThread();
    });
    EXPECT_FALSE(timer.Running());
    QTest::qWait(30);
    EXPECT_EQ(fired, 0);

    timer.SetEnabled(true);
    // The wait runs this thread's event loop, which lets the ticks in. Two ticks are asked for, so
    // a timer that fires only once fails.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 2; }, 2000));
    EXPECT_EQ(firedOn, QThread::currentThread());

    timer.SetEnabled(false);
    // The count is taken after disabling, with no event loop run in between, so one late tick is
    // enough to fail the comparison.
    const int stoppedAt = fired;
    QTest::qWait(30);
    EXPECT_EQ(fired, stoppedAt);

    timer.SetEnabled(true);
    // An interval of zero keeps the timer from running even though it is enabled.
    timer.SetInterval(0);
    EXPECT_FALSE(timer.Running());
}

TEST(TimerTest, HandlerErrorIsReportedAndTheTimerGoesOn) {
    platform::testing::Reset();
    TTimer timer;
    timer.SetInterval(5);
    int fired = 0;
    timer.SetOnTimer([&] {
        // The increment comes before the test, so only the first tick throws; ticks two and three
        // return normally and let the wait below finish.
        if (++fired == 1) throw std::runtime_error("tick failed");
    });
    // Queued before the event loop runs, so the answer is ready when the first tick's error brings
    // up its box.
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired >= 3; }, 2000));
    // Three ticks but one box: only the tick that threw is reported.
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text, "tick failed");
    platform::testing::Reset();
}

TEST(AnimateTest, PlaysUpToItsStopFrameStopsAndHides) {
    platform::ui::TAnimate animate;
    EXPECT_EQ(animate.StopFrame(), 34);
    EXPECT_FALSE(animate.Active());
    animate.SetStopFrame(3);
    animate.show();
    animate.Start();
    EXPECT_TRUE(animate.Active());
    int highest = 0;
    bool wrapped = false;
    // The condition samples the frame each time it is polled. Frame 0 counts as a wrap only once 3
    // has been seen, so the 0 that the animation starts on does not end the wait. If a frame above
    // 3 were sampled, highest would pass 3 and the wait would time out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            highest = std::max(highest, animate.CurrentFrame());
            wrapped = wrapped || (highest == 3 && animate.CurrentFrame() == 0);
            return wrapped;
        },
        3000));
    EXPECT_EQ(highest, 3);
    animate.Stop();
    EXPECT_FALSE(animate.Active());
    EXPECT_EQ(animate.CurrentFrame(), 0);
    animate.hide();
    EXPECT_FALSE(animate.isVisible());
}

// A shown form with an edit field and two buttons, OK as default and Cancel as cancel button. Each
// click appends a word to pressed, so a test reads both which buttons were pressed and in what
// order.
class FormKeysTest : public ::testing::Test {
protected:
    FormKeysTest() : ok(new QPushButton("OK")), cancel(new QPushButton("Cancel")), edit(new QLineEdit) {
        // The buttons and the edit field become children of this widget, and the form takes it
        // over as central widget. The form therefore deletes them all, and the raw pointers stay
        // good as long as the form does.
        auto* central = new QWidget;
        ok->setParent(central);
        cancel->setParent(central);
        edit->setParent(central);
        cancel->move(100, 0);
        edit->move(0, 40);
        form.setCentralWidget(central);
        auto* keys = platform::ui::FormKeys::Of(&form);
        keys->SetDefaultButton(ok);
        keys->SetCancelButton(cancel);
        QObject::connect(ok, &QPushButton::clicked, [this] { pressed += "ok "; });
        QObject::connect(cancel, &QPushButton::clicked, [this] { pressed += "cancel "; });
        form.show();
        form.activateWindow();
        (void)QTest::qWaitForWindowExposed(&form);
    }
    QMainWindow form;
    QPushButton* ok;
    QPushButton* cancel;
    QLineEdit* edit;
    std::string pressed;
};

TEST_F(FormKeysTest, ReturnPressesTheFocusedOrDefaultButtonAndEscapeCancels) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_Escape);
    cancel->setFocus();
    QTest::keyClick(cancel, Qt::Key_Return);
    // Return and keypad Enter in the edit field press the default button, giving "ok ok". Escape
    // adds the first "cancel", and Return on the focused Cancel button adds the second, so focus
    // wins over the default.
    EXPECT_EQ(pressed, "ok ok cancel cancel ");
}

TEST_F(FormKeysTest, HiddenOrDisabledButtonsAreNotPressed) {
    // One button is hidden and the other disabled, so each key meets a different reason for not
    // pressing.
    ok->hide();
    cancel->setEnabled(false);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(pressed, "");
    // Only one set of keys per form, however often it is asked for.
    EXPECT_EQ(platform::ui::FormKeys::Of(&form), form.findChild<platform::ui::FormKeys*>());
}

// A button of a kind shows its caption, speaks its name, and its glyph is the
// style's standard one, pixel for pixel, in every size and state a button draws.
TEST(KindButtonTest, CaptionNameAndTheStylesGlyph) {
    using platform::ui::ButtonKind;
    // Caption and accessible name are separate because the caption may carry a mnemonic mark:
    // "&Help" is shown, but "Help" is spoken.
    struct Case {
        ButtonKind kind;
        const char* caption;
        const char* accessibleName;
        QStyle::StandardPixmap glyph;
    };
    const Case cases[] = {{ButtonKind::Ok, "OK", "OK", QStyle::SP_DialogOkButton},
                          {ButtonKind::Cancel, "Cancel", "Cancel", QStyle::SP_DialogCancelButton},
                          {ButtonKind::Help, "&Help", "Help", QStyle::SP_DialogHelpButton}};
    for (const Case& c : cases) {
        QWidget parent;
        QPushButton* button = platform::ui::NewKindButton(c.kind, &parent);
        EXPECT_EQ(button->text(), c.caption);
        EXPECT_EQ(button->accessibleName(), c.accessibleName);
        const QIcon expected = parent.style()->standardIcon(c.glyph);
        // Two null icons would give equal empty images and pass the comparison below, so a missing
        // icon has to fail here.
        ASSERT_FALSE(button->icon().isNull()) << c.caption;
        for (int size : {16, 20, 24, 32, 48})
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active})
                EXPECT_EQ(button->icon().pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage())
                    << c.caption << " at " << size << " in mode " << mode;
    }
}

TEST(FontDialogTest, ChosenFontReplacesTheHeldOneAndCancelKeepsIt) {
    platform::ui::TFontDialog chooser;
    const QFont start(QStringLiteral("Sans Serif"), 14);
    chooser.SetFont(start);

    // The real chooser, modal, starting on the held font.
    QFont offered;
    {
        // Execute blocks while the dialog is open, so the callback has to read the offered font
        // and close the dialog from inside the modal loop.
        testing_support::ModalWatch watch("FontDialog", [&](QWidget* w) {
            auto* dialog = qobject_cast<QFontDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            offered = dialog->currentFont();
            dialog->reject();
        });
        EXPECT_FALSE(chooser.Execute());
    }
    EXPECT_EQ(offered.pointSize(), 14);
    EXPECT_EQ(chooser.Font(), start);
    {
        testing_support::ModalWatch watch("FontDialog", [&](QWidget* w) {
            auto* dialog = qobject_cast<QFontDialog*>(w);
            QFont bigger = dialog->currentFont();
            bigger.setPointSize(20);
            dialog->setCurrentFont(bigger);
            dialog->accept();
        });
        EXPECT_TRUE(chooser.Execute());
    }
    EXPECT_EQ(chooser.Font().pointSize(), 20);

    // Queued answers stand in for the user.
    platform::ui::testing::QueueFontChoice(std::nullopt);
    // Answers are used in the order queued: the empty one acts as a cancel and leaves the 20 point
    // font, the second puts the starting font back.
    platform::ui::testing::QueueFontChoice(start);
    EXPECT_FALSE(chooser.Execute());
    EXPECT_EQ(chooser.Font().pointSize(), 20);
    EXPECT_TRUE(chooser.Execute());
    EXPECT_EQ(chooser.Font(), start);
}

TEST(ApplicationEndTest, TerminateEndsTheMessageLoop) {
    EXPECT_TRUE(testing_support::EndsTheProgram([] { platform::ui::Application::Terminate(); }));
    EXPECT_TRUE(platform::ui::App()->Terminated());
}

}  // namespace
