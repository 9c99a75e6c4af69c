// The menu bar's keys, sent as key presses into the window (through Qt's window
// system layer, where shortcuts are matched). The same keys through a real X
// server and window manager are tried on the upload utility itself
// (tests/upload/desktop_test.cpp).
#include "platform/ui/MenuBarKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

class MenuBarKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = window.menuBar()->addMenu("FILE");
        file->addAction("E&XIT");
        help = window.menuBar()->addMenu("HELP");
        help->addAction("ABOUT");
        new platform::ui::MenuBarKeys(window.menuBar());
        field = new QLineEdit(&window);
        window.setCentralWidget(field);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
    void TearDown() override {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QWidget* target = QApplication::activePopupWidget();
        if (target) QTest::keyClick(target, key, modifiers);
        else QTest::keyClick(window.windowHandle(), key, modifiers);
    }
    bool Opens(QMenu* menu) {
        return QTest::qWaitFor([&] { return QApplication::activePopupWidget() == menu; }, 3000);
    }

    QMainWindow window;
    QMenu* file = nullptr;
    QMenu* help = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(MenuBarKeysTest, AltWithTheFirstLetterOfACaptionOpensThatMenu) {
    Press(Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(Opens(file));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }, 3000));
    Press(Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(Opens(help));
}

TEST_F(MenuBarKeysTest, F10GivesTheBarTheKeyboardAndF10AgainGivesItBack) {
    auto* bar = window.menuBar();
    Press(Qt::Key_F10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->hasFocus(); }, 3000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no menu opens by itself";
    Press(Qt::Key_Right);
    Press(Qt::Key_Down);
    ASSERT_TRUE(Opens(help));
    Press(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !help->isVisible(); }, 3000));
    Press(Qt::Key_F10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 3000));
}

// Keys typed ahead, before the bar has taken the keyboard from F10, still go to
// the bar: F10 and Down at once open the first menu, F10, Right and Down the next.
// They are queued together, as keys are that a busy program reads in one go.
TEST_F(MenuBarKeysTest, KeysTypedRightAfterF10GoToTheBar) {
    const struct {
        std::vector<Qt::Key> keys;
        QMenu* opens;
    } cases[] = {{{Qt::Key_F10, Qt::Key_Down}, file}, {{Qt::Key_F10, Qt::Key_Right, Qt::Key_Down}, help}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opens->title().toStdString());
        for (Qt::Key key : c.keys) {
            QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
            QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
        }
        ASSERT_TRUE(Opens(c.opens));
        EXPECT_TRUE(field->text().isEmpty());
        // Back as it was: the menu closed, the keyboard given back to the field.
        Press(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.opens->isVisible(); }, 3000));
        Press(Qt::Key_F10);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 3000));
    }
}

}  // namespace
