// The upload utility's main window. Its creation runs the start-up check
// (FormCreate) before it is first shown, and it then waits for the user: OK starts
// the upload run (upload/UploadRun), Cancel and FILE, E&XIT end the program, HELP,
// ABOUT (F1) opens the about box. During the run the menu stays usable; FILE,
// E&XIT and the close box then let the run go on to its end in sight, the window
// saying that it closes then, and the program ends without the closing box.
#pragma once

#include <chrono>

#include "upload/StartupCheck.h"
#include "upload/UploadRun.h"

#include <QMainWindow>

#include <string>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TRPCKavro;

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

class TForm1 : public QMainWindow, private UploadRunWindow {
    Q_OBJECT
public:
    // `files` is where the start-up check reads and `runFiles` what the upload run
    // deletes (the drive folder's unless a test steps in); both must outlive the
    // window. Throws what the client component's creation throws (a stored port
    // that is not a number).
    explicit TForm1(QWidget* parent = nullptr, StartupCheckFiles& files = DriveCheckFiles(),
                    UploadRunFiles& runFiles = DriveRunFiles());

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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Report(const std::string& line);
    // OK: the run, the window knowing meanwhile that a request to end waits for it.
    void RunFromOk();
    // Asked to end while the run goes on: the window stays and says it will close.
    void ShowClosingNote();

    // The window as the upload run drives it.
    void HideButtons() override;
    void HideReport() override;
    void ShowReportLine(const std::string& line) override;
    void ShowStatus(const std::string& text) override;
    void HideStatus() override;
    void StartAnimation() override;
    void StopAnimation() override;
    void HideAnimation() override;
    void Repaint() override;
    void ProcessMessages() override;
    bool EndAsked() override { return endAsked_; }
    void EndProgram() override;

    StartupCheckFiles& files_;
    UploadRunFiles& runFiles_;
    StartupCheckState check_;
    bool endAsked_ = false;
    bool runUnderWay_ = false;
    bool programEnded_ = false;
    // For ProcessMessages: whether the run changed the window since the last
    // pump, and when that pump ended.
    bool changedSincePump_ = true;
    std::chrono::steady_clock::time_point lastPump_{};

    QPlainTextEdit* Memo1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QListWidget* ListBox1;
    QLabel* Label2;
    platform::ui::TAnimate* Animate1;
    QLabel* lblClosing;  // shown once asked to end during the run
    QMenu* FILE1;
    QMenu* HELP1;
    QAction* EXIT2;
    QAction* ABOUT1;
    TRPCKavro* RPCKavro1;  // carries every call of the upload run
};
