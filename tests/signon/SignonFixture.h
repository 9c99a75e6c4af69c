// Sign-on tests drive the real windows on the offscreen platform through their
// controls, against the stand-in server in the test process, through the real
// connect sequence: a component's first call signs on through the installed
// sign-on windows.
#pragma once

#include "support/ProgramHelp.h"
#include "platform/dialogs.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBoxes.h"
#include "rpc/Nqmut1.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "signon/SignonWindows.h"
#include "signon/qt/Loginfrm_qt.h"
#include "support/ModalWatch.h"
#include "support/StandinFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace signon_test {

// The Qt window of a sign-on form; null when it has none.
inline signon::TfrmSignonQt* WindowOf(const signon::TfrmSignon* form) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<signon::TfrmSignonQt*>(w); window && &window->Form() == form) return window;
    return nullptr;
}

// The users every scenario holds (codes are test data for the stand-in only).
inline std::string ScenarioText(bool withMessage, const std::string& extra = {}) {
    std::string text = R"(
[server]
name = TOLVANE TEST
volume = TST
uci = TLV
port = 9200
options = KRT GUI UPLOAD
min_verify_length = 8
verify_rules = Enter 8 to 20 characters, with at least one letter and one digit or punctuation mark.

[intro]
line = Tolvane test system.
line = For drug accountability uploads only.
)";
    if (withMessage) text += "[message]\nline = Welcome to the test server.\nline = Second line of the message.\n";
    text += R"(
[user PHARMACIST,TWO]
access = PHARM2
verify = PHARM2PASS!

[user PHARMACIST,ONE]
access = PHARM1
verify = PHARM1PASS!
division = OUTPATIENT PHARMACY^501
division = MAIN PHARMACY^500
division = CLINIC (WEST) PHARMACY^502

[user SOLO,SAM]
access = SOLO1
verify = SOLO1PASS!
division = ONLY PHARMACY^600

[user NEWHIRE,PAT]
access = NEW1
verify = CHANGEME1
must_change = yes

[user LOCKED,LEE]
access = LOCK1
verify = LOCK1PASS!
refused = yes
refused_text = This account is locked. Call the IRM help desk.
)";
    return text + extra;
}

// The focused control of the active window, where a person's keys go.
inline QWidget* Focused() { return QApplication::focusWidget(); }

// Types into the focused control, key by key.
inline void Type(const QString& text) { QTest::keyClicks(Focused(), text); }
inline void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Focused(), key, modifiers);
}

template <typename T = QWidget>
T* Part(QWidget* window, const char* name) {
    auto* part = window->findChild<T*>(name);
    EXPECT_NE(part, nullptr) << name;
    return part;
}

// An agent's help file in the drive folder of `root`, named by its setting, and
// the application's help recorded as it opens instead of shown: the program's
// own file, never the one the setting's folder holds. The help file setting
// starts as "before.hlp"; both are put back on leaving.
class RecordedHelp {
public:
    explicit RecordedHelp(const testing_support::TempRoot& root) : file(testing_support::ProgramHelpFile()) {
        std::filesystem::create_directories(root.drive() / "Pendix");
        std::ofstream(root.drive() / "Pendix" / "pendix.hlp") << "help";
        rpc::WriteSetting(rpc::HKEY_LOCAL_MACHINE, "Software\\Tolvane\\Kavro", "KavroDr", "C:\\Pendix");
        auto* app = platform::ui::App();
        app->SetHelpFile("before.hlp");
        app->SetHelpViewer([this](const std::string& shown, int topic) {
            opened.emplace_back(shown, topic);
            return true;
        });
    }
    ~RecordedHelp() {
        platform::ui::App()->SetHelpViewer({});
        platform::ui::App()->SetHelpFile("");
    }
    RecordedHelp(const RecordedHelp&) = delete;
    RecordedHelp& operator=(const RecordedHelp&) = delete;

    const std::string file;  // as a host path
    std::vector<std::pair<std::string, int>> opened;
};

class SignonTest : public ::testing::Test {
protected:
    void SetUp() override {
        signon::InstallSignonWindows();
        platform::testing::Reset();
        // A box that no test answered would wait for a person: fail instead.
        platform::SetDialogBackend([](const platform::BoxRequest& box) {
            ADD_FAILURE() << "unanswered box: " << box.text;
            return platform::BoxAnswer::Ok;
        });
        guard_.setInterval(10);
        QObject::connect(&guard_, &QTimer::timeout, [this] { CloseUnexpectedWindows(); });
        guard_.start();
    }
    void TearDown() override {
        guard_.stop();
        watches_.clear();
        testing_support::CloseModalWindows();
        platform::SetDialogBackend(platform::ui::ShowQtBox);
        platform::testing::Reset();
    }

    void Serve(bool withMessage = true, const std::string& extra = {}) {
        // The old server and its machine root go first: a root put back after the
        // new one is set would leave TOLVANE_ROOT pointing at the machine's own.
        standin_.reset();
        standin_ = std::make_unique<testing_support::RunningStandin>(
            standin::Scenario::Parse(ScenarioText(withMessage, extra)));
    }
    testing_support::RunningStandin& standin() { return *standin_; }

    // A modal window the test expects, and what a person does in it.
    void Expect(const char* objectName, std::function<void(QWidget*)> act) {
        allowed_.insert(objectName);
        watches_.push_back(std::make_unique<testing_support::ModalWatch>(objectName, [act](QWidget* window) {
            // Keys go where a person's would: to the focus of the active window.
            // (A window counts as active for Qt while its owner is, so ask for the
            // active window itself.)
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }))
                << window->objectName().toStdString() << " did not become the active window";
            act(window);
        }));
    }
    // Answers the next message box through the dialogs seam.
    static void Answer(platform::BoxAnswer answer = platform::BoxAnswer::Ok) {
        platform::testing::QueueAnswer(answer);
    }
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : platform::testing::ShownBoxes()) texts.push_back(box.text);
        return texts;
    }

    // A component of the stand-in whose first call signs on; the call's error, if any.
    std::optional<rpc::EKavroError> Connect(rpc::TRPCKavro& rpc) {
        rpc.SetServer("127.0.0.1");
        rpc.SetListenerPort(standin_->port());
        rpc.SetRemoteProcedure("NQM IM HERE");
        try {
            rpc.RunProcedure();
        } catch (const rpc::EKavroError& e) {
            return e;
        }
        return std::nullopt;
    }

    // In the sign-on window: both codes typed into the fields and Enter pressed.
    static void SignOnWith(const QString& access, const QString& verify) {
        Type(access);
        Press(Qt::Key_Tab);
        Type(verify);
        Press(Qt::Key_Return);
    }

private:
    void CloseUnexpectedWindows() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || allowed_.count(modal->objectName().toStdString()) || modal->objectName() == "MessageBox")
            return;
        ADD_FAILURE() << "unexpected window " << modal->objectName().toStdString();
        modal->close();
    }

    std::unique_ptr<testing_support::RunningStandin> standin_;
    std::vector<std::unique_ptr<testing_support::ModalWatch>> watches_;
    std::set<std::string> allowed_;
    QTimer guard_;
};

}  // namespace signon_test
