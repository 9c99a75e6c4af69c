// The upload utility's main window. Its creation runs the start-up check
// (FormCreate) before it is first shown, and it then waits for the user: OK starts
// the upload run, Cancel and FILE, E&XIT end the program, HELP, ABOUT (F1) opens
// the about box.
#pragma once

#include "upload/StartupCheck.h"

#include <QMainWindow>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace platform::ui {
class TAnimate;
}

// The application title: task bar entry and error boxes.
inline constexpr const char* kUploadTitle = "DRUG ACCOUNTABILITY UPLOAD";

// Takes the scramble table in force for the program's life before any window
// opens. False when it cannot be had (a settings store that cannot be read, a
// refused "ScramblePad" value): the reason has been written to standard error and
// shown in an error box, and the program is not to start, since what it sent
// would be scrambled with a table the server does not use.
bool ScrambleTableReady();

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `files` is where the start-up check reads (the drive folder unless a test
    // puts a fault in); it must outlive the window.
    explicit TForm1(QWidget* parent = nullptr, StartupCheckFiles& files = DriveCheckFiles());

    // State kept for the upload run.
    bool CheckFailed() const { return check_.CheckFailed; }
    const std::string& SecurityLine() const { return check_.SecurityLine; }
    const std::string& ScrambledFileName() const { return check_.ScrambledFileName; }
    const std::string& ExpectedChecksum() const { return check_.ExpectedChecksum; }
    const std::string& ActualChecksum() const { return check_.ActualChecksum; }
    const std::vector<std::string>& InvoiceLines() const { return check_.InvoiceLines; }

    // The report, one finding a line.
    std::vector<std::string> ReportLines() const;

    // Handlers, as the form names them.
    void FormCreate();
    void BitBtn1Click();
    void BitBtn2Click();
    void EXIT2Click();
    void ABOUT1Click();

private:
    void Report(const std::string& line);

    StartupCheckFiles& files_;
    StartupCheckState check_;

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QListWidget* ListBox1;
    QLabel* Label2;
    platform::ui::TAnimate* Animate1;
    QMenu* FILE1;
    QMenu* HELP1;
    QAction* EXIT2;
    QAction* ABOUT1;
    // RPCKavro1, the client component, joins with the upload run.
};
