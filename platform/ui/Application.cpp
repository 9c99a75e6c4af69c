#include "platform/ui/Application.h"

#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/qt/QtCoreSeams.h"
#include "platform/ui/HelpWindow.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/forms/HelpBook.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <filesystem>
#include <optional>
#include <vector>

namespace platform::ui {
namespace {

// At most one override cursor of ours is on Qt's stack, so nested scopes and
// error paths can never leave the hourglass behind.
bool hourglassShown = false;

void ShowCursor(ScreenCursor cursor) {
    if (cursor == ScreenCursor::HourGlass && !hourglassShown) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        hourglassShown = true;
    } else if (cursor == ScreenCursor::Default && hourglassShown) {
        QGuiApplication::restoreOverrideCursor();
        hourglassShown = false;
    }
}

// A menu bar first asks the session bus whether the desktop shows menus in a
// bar of its own. With no bus to ask (no address, no user bus, no dbus-launch to
// start one) the answer can only be no, yet asking waits for a failed bus start
// on every start of the program; the menus then stay in their windows at once,
// as they would after asking.
bool SessionBusReachable() {
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo::exists(runtime + QLatin1String("/bus"))) return true;
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-launch")).isEmpty();
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv), helpViewer_(ShowHelpWindow) {
    qt::InstallCoreSeams();
    SetDialogBackend(ShowQtBox);
    SetCursorBackend(ShowCursor);
    ShowCursor(GetScreenCursor());
    if (!SessionBusReachable()) setAttribute(Qt::AA_DontUseNativeMenuBar);
}

Application::~Application() {
    SetCursorBackend({});
    SetDialogBackend({});
    qt::RemoveCoreSeams();
    if (hourglassShown) {
        QGuiApplication::restoreOverrideCursor();
        hourglassShown = false;
    }
}

Application* App() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::SetTitle(const std::string& title) {
    // Not Qt's display name: on X11 Qt would append that to every window caption.
    title_ = title;
}

void Application::SetHelpViewer(HelpViewer viewer) {
    helpViewer_ = viewer ? std::move(viewer) : HelpViewer(ShowHelpWindow);
}

bool Application::HelpContext(int topic) {
    // Whatever folder the setting names ("C:\KAVRO\pendix.hlp"), the help is the
    // program's own, in its own folder: only the file's name is taken from it.
    const std::string name = forms::HelpFileName(helpFile_, kProgramHelpFile);
    const std::vector<std::filesystem::path> folders =
        forms::HelpFolders(std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()));
    const std::optional<std::filesystem::path> file = forms::FindHelpFile(folders, name);
    if (!file) {
        std::string where;
        for (const auto& folder : folders) where += "\n" + folder.string();
        ShowBoxOk(BoxKind::Error, "The help file \"" + name + "\" was not found. It was looked for in:" + where);
        return false;
    }
    return helpViewer_ ? helpViewer_(file->string(), topic) : false;
}

void Application::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void Application::Terminate() {
    if (auto* app = App()) app->terminated_ = true;
    QCoreApplication::quit();
}

int Application::Run() {
    if (terminated_) return 0;
    return exec();
}

void Application::HandleException(std::exception_ptr error) { ShowErrorBox(error); }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}

namespace testing {

void StartAgain() {
    if (auto* app = App()) app->terminated_ = false;
    QCoreApplication::removePostedEvents(nullptr, QEvent::Quit);
}

}  // namespace testing

}  // namespace platform::ui
