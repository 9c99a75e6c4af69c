// upload-demo: the demo's person at the upload utility's window. It runs the same
// main window as KRT_VENDOR_UPLOAD (on Qt's offscreen platform where no display
// is seen) and plays the person: presses OK, signs on with the codes it is given,
// answers each box, and saves a picture of every window it passes through.
//
//   upload-demo [--screens DIR] [--pace MS] --access-code-file FILE
//   upload-demo --help | --version
//
// --pace lets a person at a display follow: the driver waits that long before each
// of its actions.
//
// Exit status: 0 when the upload ran to its end and the program ended by itself;
// 1 when the run stopped short (the person then ends the program with FILE, E&XIT);
// 2 for wrong arguments or a codes file that is refused. The codes are the demo
// scenario's, in a file of the caller's own as kavro-call reads it (never on the
// command line, which every user of the machine sees): the upload utility itself
// takes no codes from anywhere but its sign-on window.
#include "AccessCodeFile.h"
#include "platform/command_line.h"
#include "platform/convert.h"
#include "platform/display.h"
#include "platform/ui/Application.h"
#include "signon/SignonWindows.h"
#include "upload/qt/KRT_UPLOAD_qt.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

void Say(const std::string& line) { std::cout << "  person: " << line << std::endl; }

std::string Text(const QString& s) { return s.toLatin1().toStdString(); }

class Person {
public:
    Person(upload::TForm1Qt& form, std::string access, std::string verify, std::filesystem::path screens, int paceMs)
        : form_(form),
          access_(std::move(access)),
          verify_(std::move(verify)),
          screens_(std::move(screens)),
          paceMs_(paceMs) {
        status_ = form_.findChild<QLabel*>("Label2");
        watch_.setInterval(0);
        QObject::connect(&watch_, &QTimer::timeout, [this] { Look(); });
    }
    ~Person() {
        Wipe(access_);
        Wipe(verify_);
    }

    // Presses OK once the window is up, and follows the run until the program ends.
    int Run() {
        Picture(form_, "main window");
        for (const auto& line : Report()) Say("reads: " + line);
        if (!form_.findChild<QWidget*>("BitBtn1")->isVisible()) {
            Say("finds no OK button to press; ends the program with FILE, E&XIT");
            Exit();
            return 1;
        }
        watch_.start();
        QTimer::singleShot(0, [this] { PressOk(); });
        QApplication::exec();
        watch_.stop();
        return completed_ ? 0 : 1;
    }

private:
    void Pause() const {
        if (paceMs_ > 0) QTest::qWait(paceMs_);
    }

    void PressOk() {
        Pause();
        Say("presses OK (Return)");
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &form_, Qt::Key_Return);
        // The run is over: the program ends by itself, or it stopped short.
        if (platform::ui::App()->Terminated()) {
            completed_ = true;
            return;
        }
        Picture(form_, "main window after the run stopped");
        for (const auto& line : Report()) Say("reads: " + line);
        Say("ends the program with FILE, E&XIT");
        Exit();
    }

    void Exit() {
        Pause();
        auto* bar = form_.menuBar();
        auto* file = form_.findChild<QMenu*>("FILE1");
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
        if (!QTest::qWaitFor([&] { return file->isVisible(); }, 2000)) Say("(the FILE menu did not open)");
        QTest::keyClick(file, Qt::Key_X, Qt::AltModifier);
    }

    // Runs at every message pump of the run and in every modal window's loop.
    void Look() {
        if (status_ && status_->isVisible() && status_->text() != lastStatus_) {
            lastStatus_ = status_->text();
            Say("sees: " + Text(lastStatus_));
            if (pictures_ < kMostStatusPictures) Picture(form_, "main window");
        }
        QWidget* modal = QApplication::activeModalWidget();
        // Each window is answered once: one the person has dealt with stays the
        // active modal window for a moment while it closes, or again once the
        // window it opened has closed.
        if (!modal || Handled(modal)) return;
        handled_.push_back(modal);
        // Acted on from a fresh event, not inside this timer's handler: an action
        // that opens the next modal window runs that window's loop, in which this
        // timer must fire again.
        QTimer::singleShot(0, [this, window = QPointer<QWidget>(modal)] {
            if (window) Answer(window);
        });
    }

    void Answer(QWidget* window) {
        Pause();
        auto* access = window->findChild<QLineEdit*>("accessCode");
        auto* verify = window->findChild<QLineEdit*>("verifyCode");
        if (access && verify) {
            Picture(*window, "sign-on window");
            Say("types the access code into \"" + Text(window->windowTitle()) + "\"");
            access->setFocus();
            QTest::keyClicks(access, QString::fromStdString(access_));
            Say("types the verify code");
            verify->setFocus();
            QTest::keyClicks(verify, QString::fromStdString(verify_));
            Picture(*window, "sign-on window, codes typed");
            Say("presses OK (Return)");
            QTest::keyClick(verify, Qt::Key_Return);
            return;
        }
        if (auto* divisions = window->findChild<QListWidget*>("DivListBox")) {
            Picture(*window, "division window");
            Say("sees the window \"" + Text(window->windowTitle()) + "\" with " + std::to_string(divisions->count()) +
                " divisions");
            divisions->setFocus();
            // Home moves to the first entry; Space selects it where it was already current.
            QTest::keyClick(divisions, Qt::Key_Home);
            if (divisions->selectedItems().isEmpty()) QTest::keyClick(divisions, Qt::Key_Space);
            if (!divisions->selectedItems().isEmpty())
                Say("picks the first: " + Text(divisions->selectedItems().front()->text()));
            Say("presses OK (Return)");
            QTest::keyClick(divisions, Qt::Key_Return);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            Picture(*box, "box");
            Say("reads the box \"" + Text(box->windowTitle()) + "\": " + Text(box->text()));
            Say("presses OK (Return)");
            QTest::keyClick(box, Qt::Key_Return);
            return;
        }
        Picture(*window, Text(window->objectName()));
        Say("sees the window \"" + Text(window->windowTitle()) + "\"; presses its default button (Return)");
        QTest::keyClick(window, Qt::Key_Return);
    }

    std::vector<std::string> Report() const {
        std::vector<std::string> lines;
        if (form_.findChild<QPlainTextEdit*>("Memo1")->isVisible()) lines = form_.ReportLines();
        return lines;
    }

    void Picture(QWidget& window, const std::string& what) {
        if (screens_.empty()) return;
        char name[64];
        std::snprintf(name, sizeof name, "%02d-%s.png", ++pictures_, Text(window.objectName()).c_str());
        const auto file = screens_ / name;
        if (window.grab().save(QString::fromStdString(file.string()))) Say("pictures the " + what + ": " + file.string());
    }

    static constexpr int kMostStatusPictures = 12;

    upload::TForm1Qt& form_;
    std::string access_;
    std::string verify_;
    std::filesystem::path screens_;
    int paceMs_;
    QLabel* status_ = nullptr;
    QString lastStatus_;
    bool Handled(QWidget* window) const {
        for (const auto& w : handled_)
            if (w == window) return true;
        return false;
    }

    std::vector<QPointer<QWidget>> handled_;
    QTimer watch_;
    int pictures_ = 0;
    bool completed_ = false;
};

const char* const kUsage =
    "usage: upload-demo [--screens DIR] [--pace MS] --access-code-file FILE\n"
    "       upload-demo --help | --version\n"
    "  Runs the upload utility's window and plays the person at it: presses OK, signs on\n"
    "  with the access code (line 1) and verify code (line 2) in FILE, which only its owner\n"
    "  may read (chmod 600), answers the boxes; with --screens, saves a picture of each\n"
    "  window in DIR; with --pace, waits MS milliseconds (up to 60000) before each action.\n"
    "  A value may also follow its option after an equals sign (--pace=500).\n"
    "  Exit status: 0 the upload ran to its end; 1 it stopped short; 2 wrong arguments or a\n"
    "  codes file that is refused.\n";

int Refuse(const std::string& problem) { return platform::RefuseArgument("upload-demo", problem, 2); }

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path screens;
    int paceMs = 0;
    std::string codesFile;
    platform::ParsedCommandLine parsed;
    if (auto status = platform::ReadCommandLine(argc, argv, {"upload-demo", kUsage, 2},
                                                {{"--screens", true}, {"--pace", true}, {"--access-code-file", true}},
                                                parsed))
        return *status;
    for (const platform::Argument& a : parsed.arguments) {
        if (a.Is("--screens")) {
            screens = a.value;
        } else if (a.Is("--pace")) {
            const auto pace = platform::TryStrToInt(a.value);
            if (!pace || *pace < 0 || *pace > 60000)
                return Refuse("--pace takes milliseconds from 0 to 60000, not '" + a.value + "'");
            paceMs = *pace;
        } else if (a.Is("--access-code-file")) {
            codesFile = a.value;
        } else {
            return Refuse("extra operand '" + a.value + "'");
        }
    }
    if (codesFile.empty()) return Refuse("missing option: --access-code-file FILE is needed");
    SignonCodes codes;
    try {
        codes = ReadAccessCodeFile(codesFile);
    } catch (const std::exception& e) {
        std::cerr << "upload-demo: " << e.what() << "\n";
        return 2;
    }
    if (!screens.empty()) std::filesystem::create_directories(screens);
    // Where no display is seen, the windows run on the offscreen platform, as in the GUI tests.
    if (!std::getenv("QT_QPA_PLATFORM") && platform::CurrentDisplay() == platform::DisplayKind::None)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    platform::ui::Application app(argc, argv);
    app.SetTitle(upload::kUploadTitle);
    // The real sign-on windows, as KRT_VENDOR_UPLOAD installs them: the person
    // types the codes into the sign-on window (Person::Answer).
    signon::InstallSignonWindows();

    upload::TForm1Qt form;
    form.show();
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form)) Say("(the window did not become active)");
    Person person(form, std::move(codes.access), std::move(codes.verify), screens, paceMs);
    const int status = person.Run();
    std::cout << "  the upload utility has ended; the upload " << (status == 0 ? "ran to its end" : "stopped short")
              << std::endl;
    return status;
}
