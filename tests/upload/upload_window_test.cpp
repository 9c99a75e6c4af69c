// The upload run through the real main window, played as a person plays it:
// Return on the focused window presses OK, the menu is clicked while the run pumps
// its messages, the boxes are answered where they open. The stand-in server runs
// in-process; the sign-on is the scripted one.
#include "FormTest.h"
#include "ScriptedSignon.h"
#include "support/UploadSite.h"
#include "crcgen/SecurityFileGenerator.h"
#include "shared/FileChecksum.h"
#include "support/RunProgram.h"
#include "platform/dialogs.h"
#include "platform/ui/Animate.h"
#include "platform/ui/Application.h"
#include "rpc/Nqmut1.h"
#include "signon/SignonWindows.h"
#include "support/BrokenStore.h"
#include "support/ModalWatch.h"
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
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

using namespace upload;

using namespace signon;

using namespace rpc;

namespace {

using testing_support::ModalWatch;
using testing_support::UploadSite;
using namespace std::chrono_literals;

// A person's steps while the run pumps its messages: each step runs at the first
// pump at which its condition holds, then the next step waits for its own.
class Person {
public:
    Person() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Pump(); });
        timer_.start();
    }
    Person& When(std::function<bool()> condition, std::function<void()> act) {
        steps_.push_back({std::move(condition), std::move(act)});
        return *this;
    }
    bool Done() const { return steps_.empty(); }

private:
    void Pump() {
        if (steps_.empty()) return timer_.stop();
        if (!steps_.front().condition()) return;
        auto act = std::move(steps_.front().act);
        steps_.pop_front();
        act();
    }
    struct Step {
        std::function<bool()> condition;
        std::function<void()> act;
    };
    std::deque<Step> steps_;
    QTimer timer_;
};

class UploadWindowTest : public testing_support::FormTest {
protected:
    // An invoice as krtcrc prepares it on `on`, of `lines` and `count` more added to
    // them, and that server as the only entry of the server list.
    static void PrepareOn(UploadSite& on, std::vector<std::string>& lines, int count, bool listServer = true) {
        for (int n = 0; n < count; ++n) lines.push_back("INV^" + std::to_string(n) + "^ASPIRIN 81MG x" + std::to_string(n));
        std::string bytes;
        for (const auto& line : lines) bytes += line + "\r\n";
        on.root().writeDriveFile("INVOICE.DAT", bytes);
        ASSERT_EQ(GenerateSecurityFiles().status, GenerationStatus::Done);
        if (listServer) on.ListAsOnlyServer();
    }
    void Prepare(int count, bool listServer = true) { PrepareOn(site, invoice, count, listServer); }
    // The window as a person finds it: shown and active.
    void Show(TForm1Qt& form) {
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    static void PressOk(TForm1Qt& form) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &form, Qt::Key_Return);
    }
    static void Click(QMenuBar* bar, QMenu* menu) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    }
    bool Sending(TForm1Qt& form) { return Shown(form, "Animate1") && site.Uploads().size() == 1; }
    bool DriveEmpty() const { return std::filesystem::is_empty(site.root().drive()); }
    // One upload by the signed-on user holds the whole invoice and was closed, and
    // the drive is left empty.
    void ExpectTheInvoiceUploaded() {
        const auto uploads = site.Uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_EQ(uploads[0].user, "PHARMACIST,ONE");
        EXPECT_TRUE(uploads[0].closedAt.has_value());
        EXPECT_EQ(site.RecordedLines(), invoice);
        EXPECT_TRUE(DriveEmpty());
    }

    // Invoice B, as the vendor's job delivers it while A is being uploaded.
    void DeliverB() {
        std::string bytes;
        for (int n = 0; n < 40; ++n) invoiceB.push_back("INV^" + std::to_string(n) + "^IBUPROFEN 200MG x" + std::to_string(n));
        for (const auto& line : invoiceB) bytes += line + "\r\n";
        invoiceBBytes = bytes;
        site.root().writeDriveFile("INVOICE.DAT", bytes);
    }
    // krtcrc, the program, as the path unit runs it: no display.
    static testing_support::ProgramEnvironment KrtcrcEnvironment() {
        testing_support::ProgramEnvironment environment;
        environment.unset = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        return environment;
    }
    static testing_support::ProgramRun RunKrtcrc() { return testing_support::RunProgram(KRTCRC_PROGRAM, {}, KrtcrcEnvironment()); }
    // A went up whole; B is on the drive, whole, with its own pair, and the next
    // start offers it.
    void ExpectAUploadedAndBReady() {
        const auto uploads = site.Uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_TRUE(uploads[0].closedAt.has_value());
        EXPECT_EQ(site.RecordedLines(), invoice);
        const std::string h1 = ChecksumText(Crc32Update(0, invoiceBBytes.data(), invoiceBBytes.size()));
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(site.root().drive()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{h1 + ".DAT", "INVCRC.dat", "INVOICE.DAT"}));
        EXPECT_EQ(testing_support::TempRoot::readFile(site.root().drive() / "INVOICE.DAT"), invoiceBBytes);
        StartupCheckState next;
        EXPECT_TRUE(RunStartupCheck(next, [](const std::string&) {}));
        EXPECT_EQ(next.ScrambledFileName, "C:\\" + h1 + ".DAT");
        EXPECT_EQ(next.InvoiceLines.size(), invoiceB.size());
    }

    UploadSite site;
    std::vector<std::string> invoice;
    std::vector<std::string> invoiceB;
    std::string invoiceBBytes;
    std::unique_ptr<ScriptedSignon> signon = InstallScriptedSignon("PHARM1", "PHARM1PASS!");
};

TEST_F(UploadWindowTest, OkSignsOnUploadsTheInvoiceAndEndsTheProgram) {
    Prepare(1500);
    TForm1Qt form;
    Show(form);
    QString said, title;
    ModalWatch box("MessageBox", [&](QWidget* w) {
        said = static_cast<QMessageBox*>(w)->text();
        title = w->windowTitle();
        QTest::keyClick(w, Qt::Key_Return);
    }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));

    EXPECT_EQ(said, "INVOICE DATA HAS BEEN TRANSFERRED TO TOLVANE");
    EXPECT_EQ(title, "DRUG ACCOUNTABILITY UPLOAD");
    ExpectTheInvoiceUploaded();
    EXPECT_EQ(signon->SignOns(), 1);
    EXPECT_FALSE(Shown(form, "BitBtn1"));
    EXPECT_FALSE(Shown(form, "Memo1"));
}

TEST_F(UploadWindowTest, APersonSignsOnInTheSignOnWindowsAndTheInvoiceArrives) {
    InstallSignonWindows();  // the program's own windows in place of the scripted sign-on
    Prepare(1200);
    TForm1Qt form;
    Show(form);
    ModalWatch signon("frmSignon", [&](QWidget* w) {
        auto* access = w->findChild<QLineEdit*>("accessCode");
        auto* verify = w->findChild<QLineEdit*>("verifyCode");
        ASSERT_TRUE(access && verify);
        access->setFocus();
        QTest::keyClicks(access, "pharm1");  // the field turns letters to capitals
        QTest::keyClick(access, Qt::Key_Tab);
        verify->setFocus();
        QTest::keyClicks(verify, "pharm1pass!");
        QTest::keyClick(verify, Qt::Key_Return);
    }, 10s);
    ModalWatch message("frmSignonMsg", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 10s);
    QString division;
    ModalWatch divisions("SelDivForm", [&](QWidget* w) {
        auto* list = w->findChild<QListWidget*>("DivListBox");
        ASSERT_TRUE(list);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_End);
        if (!list->selectedItems().isEmpty()) division = list->selectedItems().front()->text();
        QTest::keyClick(list, Qt::Key_Return);
    }, 10s);
    ModalWatch box("MessageBox", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));

    EXPECT_TRUE(signon.Seen());
    EXPECT_TRUE(message.Seen());
    EXPECT_EQ(division, "OUTPATIENT PHARMACY (501)");
    EXPECT_TRUE(site.standin().logHas("division 501"));
    ExpectTheInvoiceUploaded();
}

TEST_F(UploadWindowTest, HelpAboutDuringTheRunShowsTheAboutBoxWhileTheRunWaits) {
    Prepare(2500);
    TForm1Qt form;
    Show(form);
    auto* help = Part<QMenu>(form, "HELP1");
    Person person;
    person.When([&] { return Sending(form); }, [&] { Click(form.menuBar(), help); })
        .When([&] { return help->isVisible(); },
              [&] { QTest::mouseClick(help, Qt::LeftButton, {}, help->actionGeometry(help->actions().at(0)).center()); });
    std::size_t before = 0, after = 0;
    QString status;
    ModalWatch about("frmTolvaneAbout", [&](QWidget* w) {
        before = site.standin().server().ReceivedMessages().size();
        status = Part<QLabel>(form, "Label2")->text();
        QTest::qWait(150);  // the window keeps its messages flowing; the run does not move
        after = site.standin().server().ReceivedMessages().size();
        EXPECT_EQ(Part<QLabel>(form, "Label2")->text(), status);
        QTest::keyClick(w, Qt::Key_Return);
    }, 10s);
    ModalWatch box("MessageBox", [&](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));

    EXPECT_TRUE(person.Done());
    EXPECT_GT(before, 0u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(site.RecordedLines(), invoice) << "the run went on once the box was closed";
    EXPECT_TRUE(site.Uploads().at(0).closedAt.has_value());
}

// Asked to end during the batches, by FILE, E&XIT or by the close box: the window
// stays in sight and says it will close, its status goes on moving, and the
// program ends once the run is over, without the closing box.
TEST_F(UploadWindowTest, AskedToEndDuringTheRunTheWindowStaysUntilTheRunEndsWithoutTheClosingBox) {
    struct Way {
        const char* name;
        std::function<void(TForm1Qt&, Person&)> ask;
    } ways[] = {
        {"FILE, E&XIT",
         [](TForm1Qt& form, Person& person) {
             auto* file = form.findChild<QMenu*>("FILE1");
             person.When([] { return true; }, [&form, file] { Click(form.menuBar(), file); })
                 .When([file] { return file->isVisible(); },
                       [file] { QTest::keyClick(file, Qt::Key_X, Qt::AltModifier); });
         }},
        {"the close box", [](TForm1Qt& form, Person& person) { person.When([] { return true; }, [&form] { form.close(); }); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        UploadSite site;
        std::vector<std::string> lines;
        PrepareOn(site, lines, 4004);
        TForm1Qt form;
        Show(form);
        auto* status = Part<QLabel>(form, "Label2");
        QString statusWhenAsked;
        bool stayed = false;
        Person person;
        person.When([&] { return Shown(form, "Animate1") && !site.Uploads().empty(); }, [] {});
        way.ask(form, person);
        person.When([&] { return form.windowTitle() != "DRUG ACCOUNTABILITY UPLOAD UTILITY"; },
                    [&] { statusWhenAsked = status->text(); })
            .When([&] { return status->text() != statusWhenAsked || !form.isVisible(); }, [&] {
                stayed = form.isVisible() && Shown(form, "lblClosing");
            });
        EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 30s));

        EXPECT_TRUE(person.Done());
        EXPECT_TRUE(stayed) << "the window went before the run ended";
        EXPECT_EQ(form.windowTitle(), "DRUG ACCOUNTABILITY UPLOAD UTILITY (closes when the transfer ends)");
        EXPECT_EQ(Part<QLabel>(form, "lblClosing")->text(), "This window closes when the transfer ends.");
        EXPECT_FALSE(form.isVisible()) << "closed once the run is over";
        EXPECT_EQ(site.RecordedLines(), lines);
        EXPECT_TRUE(site.Uploads().at(0).closedAt.has_value());
        EXPECT_TRUE(std::filesystem::is_empty(site.root().drive()));
        EXPECT_TRUE(platform::testing::ShownBoxes().empty()) << "no closing box to wait on";
    }
}

// Asked to end, and the run then stops on an error: the error box still tells
// why, and the program ends.
TEST_F(UploadWindowTest, AskedToEndDuringARunThatThenFailsShowsTheErrorAndEnds) {
    standin::FaultRule finalBatchFails;  // "KEY", one full batch, then the final one
    finalBatchFails.procedure = "KRT UPLOAD";
    finalBatchFails.procedureCall = 3;
    finalBatchFails.fault.kind = standin::FaultKind::Error;
    finalBatchFails.fault.text = "Upload store unavailable";
    UploadSite site({finalBatchFails});
    std::vector<std::string> lines;
    PrepareOn(site, lines, 1500);
    TForm1Qt form;
    Show(form);
    Person person;
    person.When([&] { return Shown(form, "Animate1"); }, [&] { form.close(); });
    QString said;
    ModalWatch box("MessageBox", [&](QWidget* w) {
        said = static_cast<QMessageBox*>(w)->text();
        QTest::keyClick(w, Qt::Key_Return);
    }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));

    EXPECT_TRUE(person.Done());
    EXPECT_TRUE(said.contains("Upload store unavailable")) << said.toStdString();
    EXPECT_TRUE(std::filesystem::exists(site.root().drive() / "INVOICE.DAT")) << "kept, as after any failed final batch";
}

// A batch that fails twice stops the run: the error box shows over a window that
// still tells how far the transfer came, by the last status the run gave.
TEST_F(UploadWindowTest, ARunStoppedMidBatchesLeavesItsLastStatusInSight) {
    std::vector<standin::FaultRule> faults;
    for (int call : {4, 5}) {  // "KEY", two full batches, then the third and its repeat
        standin::FaultRule rule;
        rule.procedure = "KRT UPLOAD";
        rule.procedureCall = call;
        rule.fault.kind = standin::FaultKind::Error;
        rule.fault.text = "Upload store unavailable";
        faults.push_back(rule);
    }
    UploadSite site(faults);
    std::vector<std::string> lines;
    PrepareOn(site, lines, 4004);
    TForm1Qt form;
    Show(form);
    auto* status = Part<QLabel>(form, "Label2");
    QString said, statusUnderBox;
    {
        ModalWatch box("MessageBox", [&](QWidget* w) {
            said = static_cast<QMessageBox*>(w)->text();
            statusUnderBox = status->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        PressOk(form);
    }
    EXPECT_TRUE(said.contains("Upload store unavailable")) << said.toStdString();
    EXPECT_EQ(statusUnderBox.toStdString(), "Transferred 2002 of 4004 line items");
    EXPECT_EQ(status->text().toStdString(), "Transferred 2002 of 4004 line items");
    EXPECT_TRUE(Shown(form, "Label2"));
}

TEST_F(UploadWindowTest, AnErrorTheRunLetsOutShowsTheGeneralErrorBoxAndLeavesOnlyTheMenu) {
    Prepare(10, false);
    // The only server entry's port is no number.
    WriteSetting(HKEY_LOCAL_MACHINE, "Software\\Tolvane\\Kavro\\Servers", "127.0.0.1,92O0", "");
    TForm1Qt form;
    Show(form);
    QString said, title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    {
        ModalWatch box("MessageBox", [&](QWidget* w) {
            said = static_cast<QMessageBox*>(w)->text();
            icon = static_cast<QMessageBox*>(w)->icon();
            title = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Return);
        });
        PressOk(form);
    }
    EXPECT_EQ(title, "DRUG ACCOUNTABILITY UPLOAD");
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(said, "The port \"92O0\" of the server \"127.0.0.1\" is not a whole number. Nothing was sent.");
    for (const char* part : {"Memo1", "BitBtn1", "BitBtn2", "Label2", "Animate1"}) {
        SCOPED_TRACE(part);
        EXPECT_FALSE(Shown(form, part));
    }
    EXPECT_EQ(site.standin().server().SessionsServed(), 0);
    EXPECT_FALSE(std::filesystem::exists(site.root().drive() / "INVCRC.dat"));
    EXPECT_TRUE(std::filesystem::exists(site.root().drive() / "INVOICE.DAT"));

    // The menu still answers: HELP, ABOUT by its key.
    Show(form);
    ModalWatch about("frmTolvaneAbout", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return about.Seen() && !QApplication::activeModalWidget(); }, 3000));
}

// The store is damaged after the start-up check passed, before OK: the error box
// names the store and why, nothing goes to a server taken from defaults, and the
// invoice files stay for the next start.
TEST_F(UploadWindowTest, AStoreDamagedBeforeOkIsNamedInTheErrorBoxAndTheInvoiceStays) {
    Prepare(10);
    TForm1Qt form;
    Show(form);
    ASSERT_TRUE(Shown(form, "BitBtn1"));
    // The invoice and its scrambled file, as the check read them.
    std::map<std::filesystem::path, std::string> invoiceFiles;
    for (const auto& entry : std::filesystem::directory_iterator(site.root().drive()))
        if (entry.path().filename() != "INVCRC.dat")
            invoiceFiles[entry.path()] = testing_support::TempRoot::readFile(entry.path());
    ASSERT_EQ(invoiceFiles.size(), 2u);
    testing_support::WriteGarbageStore();
    QString said, title;
    {
        ModalWatch box("MessageBox", [&](QWidget* w) {
            said = static_cast<QMessageBox*>(w)->text();
            title = w->windowTitle();
            QTest::keyClick(w, Qt::Key_Return);
        });
        PressOk(form);
    }
    EXPECT_EQ(title, "DRUG ACCOUNTABILITY UPLOAD");
    EXPECT_EQ(said.toStdString(), "The \"KavroDr\" setting under \"Software\\Tolvane\\Kavro\" cannot be read from the "
                                  "settings store " + (site.root().path() / "registry.db").string() +
                                  ": file is not a database.");
    EXPECT_EQ(site.standin().server().SessionsServed(), 0);
    for (const auto& [file, bytes] : invoiceFiles) {
        SCOPED_TRACE(file.string());
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(testing_support::TempRoot::readFile(file), bytes);
    }
}

// A second invoice delivered, and krtcrc run on it, at each moment that matters
// of an upload of the first: while the window waits for OK, while the batches go,
// and while the run deletes the files it uploaded.
TEST_F(UploadWindowTest, AnInvoiceDeliveredAndCheckedBeforeOkStaysForTheNextStart) {
    Prepare(1500);
    TForm1Qt form;
    Show(form);
    DeliverB();
    const auto krtcrc = RunKrtcrc();
    ASSERT_EQ(krtcrc.status, 0) << krtcrc.err;
    ModalWatch box("MessageBox", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));
    ExpectAUploadedAndBReady();
}

TEST_F(UploadWindowTest, AnInvoiceDeliveredAndCheckedDuringTheBatchesStaysForTheNextStart) {
    Prepare(2500);
    TForm1Qt form;
    Show(form);
    Person person;
    testing_support::ProgramRun krtcrc;
    bool closedBeforeKrtcrc = true;
    person.When([&] { return Sending(form); }, [&] {
        closedBeforeKrtcrc = site.Uploads().at(0).closedAt.has_value();
        DeliverB();
        krtcrc = RunKrtcrc();
    });
    ModalWatch box("MessageBox", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));
    EXPECT_TRUE(person.Done());
    EXPECT_EQ(krtcrc.status, 0) << krtcrc.err;
    EXPECT_FALSE(closedBeforeKrtcrc) << "krtcrc ran while lines were going";
    ExpectAUploadedAndBReady();
}

// krtcrc starts while the run holds drive C for its deletions: it waits, and
// writes B's pair once the run has let go.
TEST_F(UploadWindowTest, AnInvoiceDeliveredDuringTheDeletionsStaysForTheNextStart) {
    class DuringTheDeletions : public UploadRunFiles {
    public:
        explicit DuringTheDeletions(std::function<void()> deliver) : deliver_(std::move(deliver)) {}
        std::unique_ptr<platform::DriveLock> Hold() override {
            auto held = DriveRunFiles().Hold();
            if (++holds_ == 2) {  // the first is OK's, for the security file
                deliver_();
                krtcrc = std::make_unique<testing_support::StartedProgram>(KRTCRC_PROGRAM, std::vector<std::string>{},
                                                                            KrtcrcEnvironment());
                waited = krtcrc->WaitForError("Drive C is in use");
            }
            return held;
        }
        void DeleteSecurityFile(const CheckedFiles& c) override { DriveRunFiles().DeleteSecurityFile(c); }
        void DeleteInvoiceFiles(const CheckedFiles& c) override { DriveRunFiles().DeleteInvoiceFiles(c); }
        std::unique_ptr<testing_support::StartedProgram> krtcrc;
        bool waited = false;

    private:
        std::function<void()> deliver_;
        int holds_ = 0;
    } files([this] { DeliverB(); });
    Prepare(1500);
    TForm1Qt form(nullptr, DriveCheckFiles(), files);
    Show(form);
    ModalWatch box("MessageBox", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, 10s);
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { PressOk(form); }, 20s));
    ASSERT_TRUE(files.krtcrc);
    EXPECT_TRUE(files.waited) << "krtcrc did not wait for the run";
    const auto krtcrc = files.krtcrc->Wait();
    EXPECT_EQ(krtcrc.status, 0) << krtcrc.err;
    ExpectAUploadedAndBReady();
}

// Line 3 of the invoice holds 996 characters, one more than its value can carry
// ("2^" and the line scrambled, two markers longer, in at most 999): OK says so
// at once, and nothing is deleted or sent.
TEST_F(UploadWindowTest, OkOnAnInvoiceWithALineTooLongToSendSaysWhichAndKeepsEverything) {
    invoice = {"HDR^0001^MCKESSON", "ITM^1^ASPIRIN", "ITM^2^" + std::string(990, 'Q'), "ITM^3^IBUPROFEN"};
    Prepare(0);
    TForm1Qt form;
    Show(form);
    QString said;
    {
        ModalWatch box("MessageBox", [&](QWidget* w) {
            said = static_cast<QMessageBox*>(w)->text();
            QTest::keyClick(w, Qt::Key_Return);
        });
        PressOk(form);
    }
    EXPECT_EQ(said, "Line 3 of the invoice holds 996 characters, and that line may hold at most 995 to be sent. "
                    "Nothing was sent and no file was deleted. Please have the vendor send the invoice with shorter "
                    "lines.");
    EXPECT_EQ(site.standin().server().SessionsServed(), 0);
    for (const char* name : {"INVCRC.dat", "INVOICE.DAT"}) EXPECT_TRUE(std::filesystem::exists(site.root().drive() / name)) << name;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(site.root().drive()), {}), 3);
    EXPECT_TRUE(Shown(form, "BitBtn1")) << "the window stays as it stood";
}

}  // namespace
