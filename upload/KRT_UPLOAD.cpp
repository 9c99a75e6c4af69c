#include "upload/KRT_UPLOAD.h"

#include "platform/ui/Animate.h"
#include "platform/ui/DialogFont.h"
#include "platform/ui/Application.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/FormKeys.h"
#include "platform/ui/MenuBarKeys.h"
#include "platform/ui/MenuKeys.h"
#include "platform/ui/Text.h"
#include "platform/dialogs.h"
#include "shared/Hash.h"
#include "rpc/Trpck.h"
#include "rpc/Rpcconf1.h"
#include "upload/frmTolvaneAbout.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include <exception>
#include <iostream>

namespace {

// The window's outer place and size; Qt sizes the inside, so the frame of a
// classic desktop window (4-pixel border, 19-pixel caption) is taken off.
constexpr int kLeft = 209, kTop = 215, kOuterWidth = 354, kOuterHeight = 233;
constexpr int kBorder = 4, kCaption = 19;

constexpr const char* kCaptionText = "DRUG ACCOUNTABILITY UPLOAD UTILITY";
// Asked to end during the run: in the caption, which the task bar shows as well,
// and on the window where the buttons were.
constexpr const char* kClosingCaption = "DRUG ACCOUNTABILITY UPLOAD UTILITY (closes when the transfer ends)";
constexpr const char* kClosingNote = "This window closes when the transfer ends.";

}  // namespace

bool ScrambleTableReady() {
    try {
        ActiveScramblePad();
        return true;
    } catch (const ScramblePadError& e) {
        std::cerr << kUploadTitle << ": " << e.what() << '\n';
        platform::ShowBoxOk(platform::BoxKind::Error, e.what());
        return false;
    }
}

TForm1::TForm1(QWidget* parent, StartupCheckFiles& files, UploadRunFiles& runFiles)
    : QMainWindow(parent), files_(files), runFiles_(runFiles) {
    setObjectName("Form1");

    // The component first, as the form file holds it; its stored values replace
    // those it read from the settings store.
    RPCKavro1 = new TRPCKavro(this);
    RPCKavro1->setObjectName("RPCKavro1");
    RPCKavro1->SetLoading(true);
    RPCKavro1->SetClearParameters(true);
    RPCKavro1->SetClearResults(true);
    RPCKavro1->SetListenerPort(9200);
    RPCKavro1->SetRpcVersion("0");
    RPCKavro1->SetServer(kDefaultServerHost);
    RPCKavro1->SetLoading(false);

    setWindowTitle(kCaptionText);
    setFont(platform::ui::DialogFont());

    auto* menu = menuBar();
    menu->setObjectName("MainMenu1");
    FILE1 = menu->addMenu("FILE");
    FILE1->setObjectName("FILE1");
    EXIT2 = FILE1->addAction("E&XIT");
    EXIT2->setObjectName("EXIT2");
    new platform::ui::MenuKeys(FILE1);  // Alt+X within the menu
    HELP1 = menu->addMenu("HELP");
    HELP1->setObjectName("HELP1");
    ABOUT1 = HELP1->addAction("ABOUT");
    ABOUT1->setObjectName("ABOUT1");
    ABOUT1->setShortcut(QKeySequence(Qt::Key_F1));
    ABOUT1->setShortcutContext(Qt::WindowShortcut);
    new platform::ui::MenuBarKeys(menu);  // Alt+F, Alt+H, F10

    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    setCentralWidget(client);

    Memo1 = new QPlainTextEdit(client);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(0, 8, 329, 121);
    Memo1->setReadOnly(true);  // the report is read, never typed into
    Memo1->setAccessibleName("Memo1");
    Memo1->setAccessibleDescription("Report of the start-up check");

    using platform::ui::ButtonKind;
    BitBtn1 = platform::ui::NewKindButton(ButtonKind::Ok, client);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(24, 152, 75, 25);
    BitBtn1->setDefault(true);

    BitBtn2 = platform::ui::NewKindButton(ButtonKind::Cancel, client);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setGeometry(256, 152, 75, 25);

    // Holds nothing: the lines live in InvoiceLines, which the window never shows.
    ListBox1 = new QListWidget(client);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(16, 8, 9, 25);
    ListBox1->setAccessibleName("ListBox1");

    Label2 = new QLabel(client);
    Label2->setObjectName("Label2");
    Label2->setGeometry(40, 24, 241, 13);
    // A label's accessible name is its text, which the upload run sets.

    Animate1 = new platform::ui::TAnimate(client);
    Animate1->setObjectName("Animate1");
    Animate1->setGeometry(24, 64, 272, 60);
    Animate1->SetStopFrame(34);
    Animate1->setAccessibleName("Animate1");

    lblClosing = new QLabel(kClosingNote, client);
    lblClosing->setObjectName("lblClosing");
    lblClosing->setGeometry(24, 152, 305, 13);

    for (QWidget* part :
         std::initializer_list<QWidget*>{Memo1, BitBtn1, BitBtn2, ListBox1, Label2, Animate1, lblClosing})
        part->hide();

    auto* keys = platform::ui::FormKeys::Of(this);
    keys->SetDefaultButton(BitBtn1);
    keys->SetCancelButton(BitBtn2);

    using platform::ui::Guarded;
    connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { RunFromOk(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guarded([this] { BitBtn2Click(); }));
    connect(EXIT2, &QAction::triggered, this, Guarded([this] { EXIT2Click(); }));
    connect(ABOUT1, &QAction::triggered, this, Guarded([this] { ABOUT1Click(); }));

    move(kLeft, kTop);
    resize(kOuterWidth - 2 * kBorder, kOuterHeight - 2 * kBorder - kCaption);

    FormCreate();
}

void TForm1::FormCreate() {
    Memo1->show();
    Memo1->clear();
    bool passed = false;
    bool finished = false;
    // A read error goes to the general error box and stops the check where it
    // was: the report so far stays, and no button is offered.
    platform::ui::RunGuarded([&] {
        passed = RunStartupCheck(check_, [this](const std::string& line) { Report(line); }, files_);
        finished = true;
    });
    if (!finished) return;
    if (passed) BitBtn1->show();
    BitBtn2->show();
}

void TForm1::Report(const std::string& line) {
    Memo1->appendPlainText(platform::ui::Text(line));
}

std::vector<std::string> TForm1::ReportLines() const {
    std::vector<std::string> lines;
    if (Memo1->document()->isEmpty()) return lines;
    for (QTextBlock block = Memo1->document()->begin(); block.isValid(); block = block.next())
        lines.push_back(platform::ui::Bytes(block.text()));
    return lines;
}

void TForm1::BitBtn1Click() {
    RunUpload({*RPCKavro1, *this, runFiles_, ChooseServer}, check_.InvoiceLines, check_.Checked);
}

void TForm1::RunFromOk() {
    std::exception_ptr stopped;
    runUnderWay_ = true;
    try {
        BitBtn1Click();
    } catch (...) {
        stopped = std::current_exception();
    }
    runUnderWay_ = false;
    if (programEnded_) return;  // by the run, at its end
    if (!endAsked_) {
        if (stopped) std::rethrow_exception(stopped);
        return;
    }
    // Asked to end during a run that stopped short: what stopped it is still told.
    if (stopped) platform::ui::RunGuarded([&] { std::rethrow_exception(stopped); });
    platform::ui::Application::Terminate();
}

void TForm1::BitBtn2Click() {
    endAsked_ = true;
    platform::ui::Application::Terminate();
}

void TForm1::EXIT2Click() {
    endAsked_ = true;
    if (runUnderWay_) {
        ShowClosingNote();
        return;
    }
    platform::ui::Application::Terminate();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close box ends the program; during a run, once the run is done, the
    // window staying in sight until then.
    endAsked_ = true;
    if (runUnderWay_) {
        event->ignore();
        ShowClosingNote();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TForm1::ShowClosingNote() {
    changedSincePump_ = true;
    setWindowTitle(kClosingCaption);
    lblClosing->show();
}

void TForm1::HideButtons() {
    changedSincePump_ = true;
    BitBtn1->hide();
    BitBtn2->hide();
}

void TForm1::HideReport() {
    changedSincePump_ = true;
    Memo1->clear();
    Memo1->hide();
}

void TForm1::ShowReportLine(const std::string& line) {
    changedSincePump_ = true;
    Memo1->show();
    Memo1->clear();
    Report(line);
}

void TForm1::ShowStatus(const std::string& text) {
    changedSincePump_ = true;
    Label2->setText(platform::ui::Text(text));
    Label2->show();
}

void TForm1::HideStatus() {
    changedSincePump_ = true;
    Label2->hide();
}

void TForm1::StartAnimation() {
    changedSincePump_ = true;
    Animate1->show();
    Animate1->Start();
}

void TForm1::StopAnimation() {
    changedSincePump_ = true;
    Animate1->Stop();
    Animate1->hide();
}

void TForm1::HideAnimation() {
    changedSincePump_ = true;
    Animate1->hide();
}

void TForm1::Repaint() {
    changedSincePump_ = true;
    repaint();
}

// The run pumps after every invoice line, a million times for a large invoice,
// and a pump costs more than a line. Between lines nothing on the window
// changes, so what waits then is a person's input and the timers: a pump within
// a millisecond of the last is left out, and they wait at most that long. A
// pump after the run has changed the window always runs, so every status shows
// at once (also the last, before the closing call that may take minutes).
void TForm1::ProcessMessages() {
    constexpr auto kQuietPumpInterval = std::chrono::milliseconds(1);
    if (!changedSincePump_ && std::chrono::steady_clock::now() - lastPump_ < kQuietPumpInterval) return;
    changedSincePump_ = false;
    platform::ui::Application::ProcessMessages();
    lastPump_ = std::chrono::steady_clock::now();
}

void TForm1::EndProgram() {
    // Ending closes the window, which must no longer wait for the run.
    runUnderWay_ = false;
    programEnded_ = true;
    platform::ui::Application::Terminate();
}

void TForm1::ABOUT1Click() { ShowAbout(); }
