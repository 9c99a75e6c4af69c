/*
 * Runs ChooseServer with its real Qt window and drives it by key presses sent to the control that
 * has the focus. A test stores a server list, sets up a ModalWatch with a callback for the window,
 * and then calls ChooseServer, which returns once the callback has closed the window; the watch
 * therefore has to exist before the call. Addresses come from the fixture's scripted look-up. The
 * application object outlives each test, so the fixture sets its help file and viewer anew, and
 * tests check that ChooseServer puts the help file back.
 */
#include "support/ProgramHelp.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "platform/ui/Application.h"
#include "rpc/Nqmut1.h"
#include "rpc/Rpcconf1.h"
#include "ScriptedLookup.h"
#include "ServerList.h"
#include "support/ModalWatch.h"
#include "support/TempRoot.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace rpc;

namespace {

using platform::ui::App;
using Entries = std::vector<std::string>;

constexpr const char* kHelpBefore = "C:\\BEFORE\\before.hlp";

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// A person types once the window has come up and has the keyboard.
void WaitUntilActive(QWidget* window) { EXPECT_TRUE(QTest::qWaitForWindowActive(window)); }

// Where a person's key press goes: the control with the focus.
void Press(QWidget* window, Key k) {
    // Asked for anew at each press, because Tab moves the focus. With no focus widget the key goes
    // to the window itself.
    QWidget* target = QApplication::focusWidget();
    QTest::keyClick(target ? target : window, k.key, k.modifiers);
}

template <typename T>
T* Part(QWidget* window, const char* name) {
    auto* part = window->findChild<T*>(name);
    // ASSERT_NE needs a function returning void, so a part that is not found is recorded as a
    // failure here and null is returned.
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// A panel's text, which must fit the panel as drawn.
QString Shown(QWidget* window, const char* panel) {
    auto* label = Part<QLabel>(window, panel);
    // Measured in the label's own font, so a value set in too large a size for its panel fails
    // here even when its text is right.
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
        << panel << " clips " << label->text().toStdString();
    return label->text();
}

class ConnectToTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::testing::Reset();
        App()->SetHelpFile(kHelpBefore);
        App()->SetHelpViewer([this](const std::string& file, int topic) {
            opened.emplace_back(file, topic);
            return true;
        });
        lookup.Answer("alpha", {"10.0.0.1"});
        lookup.Answer("beta", {"10.0.0.2"});
        lookup.Answer("gamma", {"10.0.0.3"});
    }
    void TearDown() override {
        testing_support::CloseModalWindows();
        platform::testing::Reset();
        App()->SetHelpFile({});
    }
    static void Servers(const Entries& entries) { testing_support::StoreServers(entries); }
    static Entries Stored() { return testing_support::StoredServers(); }

    testing_support::TempRoot root;
    testing_support::ScriptedLookup lookup;
    std::vector<std::pair<std::string, int>> opened;
};

TEST_F(ConnectToTest, SeveralEntriesShowTheWindowLaidOutWithTheFirstSelected) {
    Servers({"alpha,9200", "beta,9300"});
    // Replaces the answer from SetUp before the window opens, since alpha is looked up on opening.
    lookup.Answer("alpha", {"255.255.255.254"});  // the widest an address gets
    WriteSetting(HKEY_LOCAL_MACHINE, "Software\\Tolvane\\Kavro", "KavroDr", "C:\\Kavro");
    std::string server = "caller", port = "1";
    testing_support::ModalWatch watch("rpcConfig", [&](QWidget* w) {
        WaitUntilActive(w);
        EXPECT_EQ(w->windowTitle(), "Connect To");
        EXPECT_EQ(w->size(), QSize(304, 161));
        // With neither a close button nor a system menu, the window is left through OK, Cancel or
        // their keys.
        EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowSystemMenuHint);
        EXPECT_EQ(App()->HelpFile(), "C:\\Kavro\\pendix.hlp");

        auto* combo = Part<QComboBox>(w, "cboServer");
        EXPECT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(1), "beta");
        EXPECT_EQ(combo->currentText(), "alpha");
        EXPECT_EQ(combo->maxVisibleItems(), 6);
        EXPECT_EQ(combo->toolTip(), "Choose a Server Name");
        EXPECT_EQ(QApplication::focusWidget(), combo);
        EXPECT_EQ(Shown(w, "pnlPort"), "9200");
        EXPECT_EQ(Shown(w, "Panel4"), "255.255.255.254");
        EXPECT_TRUE(Part<QPushButton>(w, "btnOk")->isDefault());
        EXPECT_EQ(Part<QPushButton>(w, "btnOk")->text(), "&OK");
        EXPECT_EQ(Part<QPushButton>(w, "btnCancel")->text(), "&Cancel");

        const struct {
            const char* name;
            QPoint place;  // in the part's container
            int width;
        } places[] = {
            {"cboServer", {8, 16}, 281}, {"Panel2", {0, 137}, 304}, {"Panel1", {1, 1}, 184},
            {"Panel4", {65, 1}, 118},    {"Panel3", {185, 1}, 95},  {"pnlPort", {35, 1}, 59},
            {"btnOk", {5, 104}, 89},     {"btnCancel", {109, 104}, 89}, {"btnHelp", {208, 104}, 89},
        };
        for (const auto& p : places) {
            SCOPED_TRACE(p.name);
            auto* part = Part<QWidget>(w, p.name);
            EXPECT_EQ(part->pos(), p.place);
            EXPECT_EQ(part->width(), p.width);
            // pos() is relative to the parent, so the right edge is mapped to the window first:
            // pnlPort ends at 0 + 185 + 35 + 59 = 279 of 304.
            EXPECT_LE(part->mapTo(w, QPoint(part->width(), part->height())).x(), w->width());
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(part);
            ASSERT_NE(access, nullptr);
            EXPECT_FALSE(access->text(QAccessible::Name).isEmpty());
        }
        // The captions keep clear of the values beside them, in the font this platform has.
        for (const auto& [caption, value] : {std::pair{"Panel1", "Panel4"}, std::pair{"Panel3", "pnlPort"}}) {
            SCOPED_TRACE(caption);
            auto* label = Part<QLabel>(w, caption);
            // Each value panel lies inside its caption panel, so its x() is the room the caption
            // has: 65 in Panel1, 35 in Panel3. Frame and indent push the text to the right and
            // count towards it.
            EXPECT_LE(label->frameWidth() + label->indent() + label->fontMetrics().horizontalAdvance(label->text()),
                      Part<QWidget>(w, value)->x());
        }

        Press(w, {Qt::Key_Return});
    });

    EXPECT_EQ(ChooseServer(server, port), 1);
    EXPECT_TRUE(watch.Seen());
    EXPECT_EQ(server, "alpha");
    EXPECT_EQ(port, "9200");
    EXPECT_EQ(lookup.Asked(), QStringList{"alpha"});
    EXPECT_EQ(App()->HelpFile(), kHelpBefore);
    EXPECT_EQ(Stored(), (Entries{"alpha,9200", "beta,9300"}));
}

// Down and Up change the selection without opening the list, and each change updates the address.
// Two Tabs go from the list past OK to Cancel, where Enter presses the focused button and not the
// one that was default at the start, hence result 2. A cancelled window leaves caller and 1.
TEST_F(ConnectToTest, KeyboardAloneChoosesAServerOrCancels) {
    const struct {
        const char* name;
        std::vector<Key> keys;  // the last one ends the window
        int result;
        const char* server;
        const char* port;
        const char* address;  // shown before the last key
    } cases[] = {
        {"Enter takes the first", {{Qt::Key_Return}}, 1, "alpha", "9200", "10.0.0.1"},
        {"Down, Enter", {{Qt::Key_Down}, {Qt::Key_Return}}, 1, "beta", "9300", "10.0.0.2"},
        {"Down, Down stays on the last, Alt+O", {{Qt::Key_Down}, {Qt::Key_Down}, {Qt::Key_O, Qt::AltModifier}},
         1, "beta", "9300", "10.0.0.2"},
        {"Down, Up, Enter", {{Qt::Key_Down}, {Qt::Key_Up}, {Qt::Key_Enter, Qt::KeypadModifier}}, 1, "alpha",
         "9200", "10.0.0.1"},
        {"Esc", {{Qt::Key_Escape}}, 2, "caller", "1", "10.0.0.1"},
        {"Down, Esc", {{Qt::Key_Down}, {Qt::Key_Escape}}, 2, "caller", "1", "10.0.0.2"},
        {"Alt+C", {{Qt::Key_C, Qt::AltModifier}}, 2, "caller", "1", "10.0.0.1"},
        {"Tab to Cancel, Enter", {{Qt::Key_Tab}, {Qt::Key_Tab}, {Qt::Key_Return}}, 2, "caller", "1", "10.0.0.1"},
        {"Tab to OK, Space", {{Qt::Key_Down}, {Qt::Key_Tab}, {Qt::Key_Space}}, 1, "beta", "9300", "10.0.0.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot fresh;
        Servers({"alpha,9200", "beta,9300"});
        std::string server = "caller", port = "1";
        QString shownAddress;
        testing_support::ModalWatch watch("rpcConfig", [&](QWidget* w) {
            WaitUntilActive(w);
            // Stops before the last key, which closes the window, so that the address can be read
            // in between. Writing i + 1 < size() avoids size() - 1, which would wrap round for an
            // empty list.
            for (std::size_t i = 0; i + 1 < c.keys.size(); ++i) Press(w, c.keys[i]);
            shownAddress = Shown(w, "Panel4");
            Press(w, c.keys.back());
        });

        EXPECT_EQ(ChooseServer(server, port), c.result);
        EXPECT_EQ(server, c.server);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(shownAddress, c.address);
        EXPECT_EQ(App()->HelpFile(), kHelpBefore);
    }
}

// The stored agent folder varies, but the viewer is to receive ProgramHelpFile() in each case and
// no message box may appear, even for an empty folder or one with .. in it.
TEST_F(ConnectToTest, HelpOpensTopicFourOfTheProgramsHelpFileWhateverTheAgentFolder) {
    const struct {
        const char* name;
        const char* agentFolder;
        Key key;
    } cases[] = {
        // The agent folder holds a file of the name: it is not the one opened.
        {"F1", "C:\\Kavro", {Qt::Key_F1}},
        {"Alt+H", "C:\\Kavro", {Qt::Key_H, Qt::AltModifier}},
        {"no agent folder", "", {Qt::Key_F1}},
        {"a folder that climbs out", "C:\\..\\..\\etc", {Qt::Key_F1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempRoot fresh;
        std::filesystem::create_directories(fresh.drive() / "KAVRO");
        // A decoy: for the cases with C:\Kavro as agent folder there is a file to find, so a
        // look-up by that folder would not fail by accident.
        fresh.writeDriveFile("KAVRO/PENDIX.HLP", "help");
        Servers({"alpha,9200", "beta,9300"});
        WriteSetting(HKEY_LOCAL_MACHINE, "Software\\Tolvane\\Kavro", "KavroDr", c.agentFolder);
        opened.clear();
        // The viewer and help file set in SetUp have to outlast this Reset, as the checks below
        // rely on both.
        platform::testing::Reset();
        std::string server, port;
        testing_support::ModalWatch watch("rpcConfig", [&](QWidget* w) {
            WaitUntilActive(w);
            Press(w, c.key);
            // A mnemonic presses its button a moment later, as a person sees it go down.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 1000));
            // Sent after the wait, because Esc closes the window and a mnemonic's button might not
            // have been pressed yet.
            Press(w, {Qt::Key_Escape});
        });

        EXPECT_EQ(ChooseServer(server, port), 2);
        EXPECT_EQ(App()->HelpFile(), kHelpBefore);
        // ASSERT, because opened[0] is read next. A count of one also shows that the key did not
        // open help twice.
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].first, testing_support::ProgramHelpFile());
        EXPECT_EQ(opened[0].second, 4);
        EXPECT_TRUE(platform::testing::ShownBoxes().empty());
    }
}

// The nested pick again, now in a real message loop: the first Down selects beta, whose look-up
// waits, and the timer sends a second Down that selects gamma before beta is released. The panel
// has to finish with gamma's 10.0.0.3.
TEST_F(ConnectToTest, APickWhileALookUpWaitsShowsCallInProgressThenTheSelectedAddress) {
    Servers({"alpha,1", "beta,2", "gamma,3"});
    std::string server, port;
    QString whileWaiting;
    testing_support::ModalWatch watch("rpcConfig", [&](QWidget* w) {
        WaitUntilActive(w);
        lookup.Hold("beta");
        // Runs in the message loop that the look-up of beta keeps going.
        QTimer::singleShot(0, [&, w] {
            Press(w, {Qt::Key_Down});
            whileWaiting = Shown(w, "Panel4");
            EXPECT_TRUE(lookup.Release("beta"));
        });
        // Returns after both picks are done. The timer is started earlier so that it can fire
        // inside this call, and its Release is what lets the look-up of beta end.
        Press(w, {Qt::Key_Down});
        EXPECT_EQ(Part<QComboBox>(w, "cboServer")->currentText(), "gamma");
        EXPECT_EQ(Shown(w, "pnlPort"), "3");
        EXPECT_EQ(Shown(w, "Panel4"), "10.0.0.3");
        Press(w, {Qt::Key_Return});
    });

    EXPECT_EQ(ChooseServer(server, port), 1);
    EXPECT_EQ(whileWaiting, "Call in Progress");
    EXPECT_EQ(lookup.Asked(), (QStringList{"alpha", "beta", "gamma"}));
    EXPECT_EQ(server, "gamma");
    EXPECT_EQ(port, "3");
}

}  // namespace
