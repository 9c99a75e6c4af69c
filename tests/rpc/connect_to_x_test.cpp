// The Connect To window in a real window system: a desktop of this test's own
// (Xvfb, openbox), and a person's keys sent through it by xdotool, so that the
// focus goes where the window manager and Qt really put it.
#include "platform/dialogs.h"
#include "rpc/Rpcconf1.h"
#include "ScriptedLookup.h"
#include "ServerList.h"
#include "support/ModalWatch.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace rpc;

namespace {

// Every wait on the window system ends by itself, also on a loaded machine.
constexpr int kWaitMs = 15000;

bool WaitFor(const std::function<bool()>& what) { return QTest::qWaitFor(what, kWaitMs); }

// A key as a person presses it, through the X server to the window with the keyboard.
void Press(const std::string& key) {
    const auto run = testing_support::RunProgram("/usr/bin/xdotool", {"key", key});
    EXPECT_EQ(run.status, 0) << "xdotool: " << run.err;
}

QString Focused() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// What a key visibly changes: where the focus is and which server is selected.
QString State(QWidget* w) {
    return Focused() + "/" + w->findChild<QComboBox*>("cboServer")->currentText();
}

class ConnectToX : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        testing_support::StoreServers({"alpha,9200", "beta,9300", "gamma,9400"});
        lookup.Answer("alpha", {"10.0.0.1"});
        lookup.Answer("beta", {"10.0.0.2"});
        lookup.Answer("gamma", {"10.0.0.3"});
    }
    void TearDown() override { testing_support::CloseModalWindows(); }

    // Runs ChooseServer; `act` gets the window once it is on the screen with the keyboard.
    int Choose(const std::function<void(QWidget*)>& act) {
        testing_support::ModalWatch watch(
            "rpcConfig",
            [&](QWidget* w) {
                ASSERT_TRUE(WaitFor([w] { return w->windowHandle()->isExposed() && w->isActiveWindow(); }));
                act(w);
            },
            std::chrono::milliseconds(kWaitMs));
        const int result = ChooseServer(server, port);
        EXPECT_TRUE(watch.Seen());
        return result;
    }

    testing_support::TempRoot root;
    testing_support::ScriptedLookup lookup;
    std::string server = "caller", port = "1";
};

TEST_F(ConnectToX, TabGoesFromTheListThroughTheButtonsAndTheArrowsPick) {
    EXPECT_EQ(Choose([](QWidget* w) {
                  EXPECT_EQ(Focused(), "cboServer");
                  for (const char* next : {"btnOk", "btnCancel", "btnHelp", "cboServer"}) {
                      Press("Tab");
                      EXPECT_TRUE(WaitFor([next] { return Focused() == next; })) << next;
                  }
                  Press("Down");
                  auto* address = w->findChild<QLabel*>("Panel4");
                  EXPECT_TRUE(WaitFor([address] { return address->text() == "10.0.0.2"; }));
                  EXPECT_EQ(w->findChild<QLabel*>("pnlPort")->text(), "9300");
                  Press("Return");
              }),
              1);
    EXPECT_EQ(server, "beta");
    EXPECT_EQ(port, "9300");
}

TEST_F(ConnectToX, KeysAloneEndTheWindowWithTheServerShownOrNone) {
    const struct {
        const char* name;
        std::vector<std::string> keys;  // the last one ends the window
        int result;
        const char* server;
        const char* port;
    } cases[] = {
        {"Enter takes the first", {"Return"}, 1, "alpha", "9200"},
        {"Down, Down, Up, Alt+O", {"Down", "Down", "Up", "alt+o"}, 1, "beta", "9300"},
        {"Down to the last, keypad Enter", {"Down", "Down", "Down", "KP_Enter"}, 1, "gamma", "9400"},
        {"Escape", {"Down", "Escape"}, 2, "caller", "1"},
        {"Alt+C", {"Down", "alt+c"}, 2, "caller", "1"},
        {"Tab to Cancel, Enter", {"Tab", "Tab", "Return"}, 2, "caller", "1"},
        {"Tab to OK, Space", {"Down", "Tab", "space"}, 1, "beta", "9300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server = "caller";
        port = "1";
        EXPECT_EQ(Choose([&](QWidget* w) {
                      for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) {
                          const QString before = State(w);
                          Press(c.keys[i]);
                          // A third Down finds the last entry selected already: nothing changes.
                          const bool atEnd = c.keys[i] == "Down" && i >= 2;
                          if (!atEnd) {
                              EXPECT_TRUE(WaitFor([&] { return State(w) != before; })) << c.keys[i];
                          }
                      }
                      Press(c.keys.back());
                  }),
                  c.result);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(port, c.port);
    }
}

}  // namespace
