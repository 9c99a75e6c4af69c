// The sign-on windows in a real window system: a desktop of this test's own, and
// a person's keys and mouse sent through it by xdotool, so the focus goes where
// the window manager and Qt really put it.
#include "SignonFixture.h"

#include "platform/ui/Application.h"
#include "signon/Loginfrm.h"
#include "support/Desktop.h"
#include "support/RunProgram.h"

#include <QListWidget>
#include <QMenu>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

using namespace rpc;
using namespace signon;

namespace {

using namespace signon_test;
using namespace std::chrono_literals;

// Every wait on the window system ends by itself, also on a loaded machine.
constexpr int kWaitMs = 15000;

// Goes through the PATH folders in order and returns the first `name` that may be executed. With
// "/a:/b" (size 5) the first folder runs from 0 to 2 and the second from 3 to 5; start then
// becomes 6, past the size, and the loop ends. A tool found in no folder throws, which fails the
// test.
std::string OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path candidate = std::filesystem::path(folders.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = end + 1;
    }
    throw std::runtime_error(name + " is not installed (scripts/install-deps.sh installs it)");
}

// What a person does, through the window system.
void X(const std::vector<std::string>& args) {
    const auto run = testing_support::RunProgram(OnPath("xdotool"), args);
    EXPECT_EQ(run.status, 0) << "xdotool: " << run.err;
}

// xdotool takes screen coordinates, so the centre is mapped from the part first. --sync waits for
// the pointer to arrive before button 3, the right one, is clicked.
void RightClickOn(QWidget* part) {
    const QPoint at = part->mapToGlobal(part->rect().center());
    X({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "3"});
}

// Presses `key` in the next popup menu, once it is open.
void PressInNextMenu(const std::string& key) {
    // The timer outlives this call, so the lambda holds its own copies of the pointer and the key.
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, key] {
        if (!qobject_cast<QMenu*>(QApplication::activePopupWidget())) return;
        // Stopped before the key is sent, so one menu gets one press; deleted later because the
        // timer is still inside its own signal here.
        poll->stop();
        poll->deleteLater();
        X({"key", key});
    });
    poll->start();
}

bool WaitFor(const std::function<bool()>& what) { return QTest::qWaitFor(what, kWaitMs); }

class SignonX : public SignonTest {};

TEST_F(SignonX, AfterThePropertiesTheKeysGoToTheFieldTheyCameFrom) {
    Serve(false);
    Expect("frmSignon", [&](QWidget* w) {
        auto* access = Part<QLineEdit>(w, "accessCode");
        auto* verify = Part<QLineEdit>(w, "verifyCode");
        // Keys sent before the window is on the screen would go to whatever has the focus then.
        ASSERT_TRUE(WaitFor([w] { return w->windowHandle()->isExposed(); }));
        X({"type", "PHARM2"});
        X({"key", "Tab"});
        X({"type", "PHARM2"});
        ASSERT_TRUE(WaitFor([&] { return access->text() == "PHARM2" && verify->text() == "PHARM2"; }));

        // Each way adds one letter to the verify code: "PHARM2" grows through "PHARM2P" and
        // "PHARM2PA" to "PHARM2PASS", and the "!" after the loop completes it. If the focus came
        // back with the text selected, the letter would replace the text and the comparison would
        // fail.
        const struct {
            const char* name;
            std::function<void()> open;
            const char* next;  // typed afterwards: the verify code's next character
        } ways[] = {
            {"the right button on the introduction", [w] { RightClickOn(Part(w, "introText")); }, "P"},
            {"the right button on OK", [w] { RightClickOn(Part(w, "btnOk")); }, "A"},
            {"Shift+F10", [] { X({"key", "shift+F10"}); }, "S"},
            {"the menu key", [] { X({"key", "Menu"}); }, "S"},
        };
        QString expected = "PHARM2";
        for (const auto& way : ways) {
            SCOPED_TRACE(way.name);
            bool closed = false;
            // Both answers are set up before way.open(): "p" is pressed in the menu, and the
            // handler below closes the window that follows with Escape.
            PressInNextMenu("p");
            Expect("SignonConfiguration", [&closed](QWidget* preferences) {
                X({"key", "Escape"});
                closed = WaitFor([preferences] { return !preferences->isVisible(); });
            });
            way.open();
            // A closed window does not yet mean that the sign-on window is active again, so the
            // focus is checked only after both.
            ASSERT_TRUE(WaitFor([&] { return closed && QApplication::activeWindow() == w; }));
            EXPECT_EQ(Focused(), verify);
            X({"type", way.next});
            expected += way.next;
            ASSERT_TRUE(WaitFor([&] { return verify->text() == expected; })) << verify->text().toStdString();
        }
        X({"type", "!"});
        X({"key", "Return"});
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
}

TEST_F(SignonX, NoDivisionLooksChosenUntilTheFirstArrowKeyPicksTheFirst) {
    Serve(false);
    Expect("frmSignon", [](QWidget* w) {
        ASSERT_TRUE(WaitFor([w] { return w->windowHandle()->isExposed(); }));
        X({"type", "PHARM1"});
        X({"key", "Tab"});
        X({"type", "PHARM1PASS!"});
        X({"key", "Return"});
    });
    Expect("SelDivForm", [](QWidget* w) {
        auto* list = Part<QListWidget>(w, "DivListBox");
        ASSERT_TRUE(WaitFor([w] { return w->windowHandle()->isExposed(); }));
        EXPECT_EQ(Focused(), list);
        // Having the focus must not mark a row: current item and selection are both empty, and
        // Down then selects the first row instead of moving on to the second.
        EXPECT_EQ(list->currentItem(), nullptr);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        X({"key", "Down"});
        ASSERT_TRUE(WaitFor([list] { return !list->selectedItems().isEmpty(); }));
        EXPECT_EQ(list->selectedItems().front()->text(), "CLINIC (WEST) PHARMACY (502)");
        X({"key", "Return"});
    });
    TRPCKavro rpc;
    auto error = Connect(rpc);
    ASSERT_FALSE(error) << error->what();
    EXPECT_TRUE(standin().logHas("-> division 502"));
}

}  // namespace
