/*
 * Runs the upload utility's real Qt window against invoice files in a temporary root, with message
 * boxes recorded rather than answered by a person. Most tests generate the security files first,
 * because the window checks them while it is being constructed, and then look its parts up by
 * object name. Where a box is expected, its answer is queued before the step that raises it. Tests
 * that send keys or clicks first show the window and wait until it is active, since input goes to
 * whichever window has the keyboard.
 */
#include "FormTest.h"
#include "crcgen/SecurityFileGenerator.h"
#include "platform/dialogs.h"
#include "platform/settings.h"
#include "shared/Hash.h"
#include "support/BrokenStore.h"
#include "platform/ui/Animate.h"
#include "platform/ui/Application.h"
#include "rpc/Nqmut1.h"
#include "rpc/Trpck.h"
#include "support/ModalWatch.h"
#include "support/TempRoot.h"
#include "upload/qt/KRT_UPLOAD_qt.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace upload;

using namespace rpc;

namespace {

using Lines = std::vector<std::string>;
namespace rt = report_text;

// Adds a drive of its own to the form fixture. Generate hands back the outcome because the
// scrambled invoice is named after its checksum, and a test that removes or alters that file needs
// invoiceCrc to find it.
class MainWindowTest : public testing_support::FormTest {
protected:
    // The files krtcrc leaves for a two-line invoice.
    GenerationOutcome Generate() {
        root.writeDriveFile("INVOICE.DAT", "LINE ONE\r\nLINE TWO\r\n");
        auto outcome = GenerateSecurityFiles();
        // An EXPECT, since ASSERT can be used only in functions that return void; a failed
        // generation is reported but the outcome is still returned.
        EXPECT_EQ(outcome.status, GenerationStatus::Done) << outcome.message;
        return outcome;
    }
    testing_support::TempRoot root;
};

// Damages one thing at a time after a good generation. A missing scrambled file ends the report at
// that line, while a missing security file or differing checksums add the not-passed and
// retransmit lines. Cancel is offered in each case, OK only in the first.
TEST_F(MainWindowTest, ReportsEachOutcomeAndOffersOkOnlyWhenEveryCheckPasses) {
    struct Case {
        const char* name;
        std::function<void(const GenerationOutcome&)> spoil;
        Lines report;
        bool ok;
    } cases[] = {
        {"all checks pass", [](auto&) {},
         {rt::kSecurityThere, rt::kInvoiceThere, rt::kPassed, rt::kBlank, rt::kPressOk}, true},
        {"no security file", [&](auto&) { std::filesystem::remove(root.drive() / "INVCRC.dat"); },
         {rt::kSecurityMissing, rt::kNotPassed, rt::kRetransmit}, false},
        {"no scrambled invoice file",
         [&](auto& g) { std::filesystem::remove(root.drive() / (g.invoiceCrc + ".DAT")); },
         {rt::kSecurityThere, rt::kInvoiceMissing}, false},
        {"checksums differ",
         [&](auto& g) { root.writeDriveFile(g.invoiceCrc + ".DAT", "altered\r\n"); },
         {rt::kSecurityThere, rt::kInvoiceThere, rt::kNotPassed, rt::kRetransmit}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Generates afresh for every case, as they share one root: the file that the previous case
        // removed or altered has to be put back before the next damage is done.
        const auto generated = Generate();
        c.spoil(generated);
        // The report is complete when the constructor returns; the window need not be shown for
        // the checks that follow.
        TForm1Qt form;
        EXPECT_EQ(form.ReportLines(), c.report);
        EXPECT_TRUE(Shown(form, "Memo1"));
        EXPECT_EQ(Shown(form, "BitBtn1"), c.ok);
        EXPECT_TRUE(Shown(form, "BitBtn2"));
        EXPECT_FALSE(Shown(form, "ListBox1"));
        EXPECT_FALSE(Shown(form, "Label2"));
        EXPECT_FALSE(Shown(form, "Animate1"));
        EXPECT_FALSE(Part<platform::ui::TAnimate>(form, "Animate1")->Active());
        EXPECT_EQ(form.Form().CheckFailed(), !c.ok);
        EXPECT_TRUE(platform::testing::ShownBoxes().empty());
        if (c.ok) {
            EXPECT_EQ(form.Form().InvoiceLines().size(), 2u);
        }
    }
}

TEST_F(MainWindowTest, ReadErrorShowsTheErrorBoxKeepsTheReportAndOffersNoButton) {
    Generate();
    // Fails only where the security file's last line is read and passes the other questions on to
    // the real drive, so the failure comes in the middle of an otherwise good check.
    class Held : public StartupCheckFiles {
    public:
        bool Exists(std::string_view name) override { return DriveCheckFiles().Exists(name); }
        std::string LastLine(std::string_view) override {
            throw std::system_error(EBUSY, std::generic_category(), "Cannot open \"C:\\invcrc.dat\"");
        }
        std::vector<std::string> Lines(std::string_view n) override { return DriveCheckFiles().Lines(n); }
        std::string Checksum(std::string_view n) override { return DriveCheckFiles().Checksum(n); }
    } held;
    // Queued before the window is made, because the error box comes up during construction.
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    TForm1Qt form(nullptr, held);

    EXPECT_EQ(form.ReportLines(), Lines{rt::kSecurityThere});
    EXPECT_FALSE(Shown(form, "BitBtn1"));
    EXPECT_FALSE(Shown(form, "BitBtn2"));
    EXPECT_TRUE(form.Form().CheckFailed());
    const auto& boxes = platform::testing::ShownBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(boxes[0].title, "");  // the application title
    // The text is what() of the system_error: the message given to it, a colon, and the system's
    // words for EBUSY.
    EXPECT_EQ(boxes[0].text, "Cannot open \"C:\\invcrc.dat\": Device or resource busy");
}

// A site table is set and the store cannot be read: the program says so and
// does not start. In a fresh process, since the table is taken once per process.
TEST_F(MainWindowTest, AStoreThatCannotBeReadKeepsTheProgramFromStarting) {
    // The threadsafe style starts the test program again for the child and runs this test from its
    // top, so the lines before EXPECT_EXIT run there too, with a root of the child's own. The flag
    // is shared by the whole process, so the old style is kept to be put back.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The setting has to be written while the store still works; the next line then overwrites the
    // store with garbage.
    platform::RegistryKey::OpenWrite(kScramblePadKey)->WriteText(kScramblePadValue, "any site table");
    testing_support::WriteGarbageStore();
    // Built from root.path(), so in the child it names the child's own store and can be compared
    // with the box word for word.
    const std::string message = "The \"ScramblePad\" setting under \"Software\\Tolvane\\Kavro\" cannot be read from "
                                "the settings store " + (root.path() / "registry.db").string() +
                                ": file is not a database.";
    // The child exits with 0 only if the table is not ready and exactly one error box with this
    // text was shown. The pattern then checks that the message also went to standard error, under
    // the program's name.
    EXPECT_EXIT(
        {
            platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
            const bool ready = ScrambleTableReady();
            const auto& boxes = platform::testing::ShownBoxes();
            const bool told = boxes.size() == 1 && boxes[0].kind == platform::BoxKind::Error &&
                              boxes[0].title.empty() && boxes[0].text == message;
            std::error_code ec;
            std::filesystem::remove_all(root.path(), ec);  // the child's own root: no destructor runs
            std::_Exit(!ready && told ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "DRUG ACCOUNTABILITY UPLOAD: The \"ScramblePad\" setting .* file is not a database");
    // Reached in the parent only, as the child leaves through _Exit.
    GTEST_FLAG_SET(death_test_style, style);
}

TEST_F(MainWindowTest, WindowPartsAndMenuAreAsDesigned) {
    TForm1Qt form;
    EXPECT_EQ(form.windowTitle(), "DRUG ACCOUNTABILITY UPLOAD UTILITY");
    EXPECT_EQ(form.font().pointSize(), 8);
    struct Place {
        const char* name;
        QRect geometry;
    } places[] = {
        {"Memo1", {0, 8, 329, 121}},    {"BitBtn1", {24, 152, 75, 25}}, {"BitBtn2", {256, 152, 75, 25}},
        {"ListBox1", {16, 8, 9, 25}},   {"Label2", {40, 24, 241, 13}},  {"Animate1", {24, 64, 272, 60}},
    };
    // Compares the real widgets' geometry with the design, which catches a layout or style that
    // moves or resizes a part after it is placed.
    for (const auto& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(Part<QWidget>(form, p.name)->geometry(), p.geometry);
    }
    // What a screen reader or an outside check finds.
    for (const char* name : {"Memo1", "BitBtn1", "BitBtn2", "Animate1"}) {
        SCOPED_TRACE(name);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(Part<QWidget>(form, name));
        // Has to stop the test on null, since the next line calls through the pointer.
        ASSERT_NE(access, nullptr);
        EXPECT_FALSE(access->text(QAccessible::Name).isEmpty());
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Part<QWidget>(form, "BitBtn2"))->text(QAccessible::Name),
              "Cancel");
    EXPECT_EQ(Part<QPushButton>(form, "BitBtn1")->text(), "OK");
    EXPECT_TRUE(Part<QPushButton>(form, "BitBtn1")->isDefault());
    EXPECT_EQ(Part<QPushButton>(form, "BitBtn2")->text(), "Cancel");

    const auto menus = form.menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "FILE");
    EXPECT_EQ(menus[1]->text(), "HELP");
    // The upload history and the way back after a failed attempt stand above E&XIT.
    QStringList file;
    // Collects the texts in menu order, so the comparison covers both the entries and their
    // sequence.
    for (const QAction* action : Part<QMenu>(form, "FILE1")->actions()) file << action->text();
    EXPECT_EQ(file, (QStringList{"Upload &History...", "Prepare invoice for upload", "E&XIT"}));
    EXPECT_EQ(form.findChild<QAction*>("ABOUT1")->text(), "ABOUT");
    EXPECT_EQ(form.findChild<QAction*>("ABOUT1")->shortcut(), QKeySequence(Qt::Key_F1));
    QStringList help;
    for (const QAction* action : Part<QMenu>(form, "HELP1")->actions()) help << action->text();
    EXPECT_EQ(help, (QStringList{"ABOUT", "&Help Topics..."}));
}

// Each stored value differs from the one expected, for example port 9300 against 9200 and another
// host against localhost. A component that let the store win over the form would fail on every one
// of the four.
TEST_F(MainWindowTest, RPCKavro1TakesTheFormsValuesOverTheStoredOnes) {
    const char* key = "Software\\Tolvane\\Kavro";
    WriteSetting(HKEY_LOCAL_MACHINE, key, "ClearParameters", "0");
    WriteSetting(HKEY_LOCAL_MACHINE, key, "ClearResults", "0");
    WriteSetting(HKEY_LOCAL_MACHINE, key, "ListenerPort", "9300");
    WriteSetting(HKEY_LOCAL_MACHINE, key, "Server", "elsewhere.example.org");
    TForm1Qt form;
    TRPCKavro* kavro = &form.Component();
    EXPECT_EQ(kavro->Name(), "RPCKavro1");
    EXPECT_TRUE(kavro->ClearParameters());
    EXPECT_TRUE(kavro->ClearResults());
    EXPECT_FALSE(kavro->Connected());
    EXPECT_EQ(kavro->ListenerPort(), 9200);
    EXPECT_EQ(kavro->RpcVersion(), "0");
    EXPECT_EQ(kavro->Server(), "localhost");
}

TEST_F(MainWindowTest, CancelEscapeAndExitEndTheProgram) {
    Generate();
    TForm1Qt form;
    // Ending the program closes its windows, so each way starts from a shown window.
    auto shown = [&] {
        form.show();
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    };
    ASSERT_TRUE(shown());
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { Part<QPushButton>(form, "BitBtn2")->click(); }));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { QTest::keyClick(&form, Qt::Key_Escape); }));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { form.findChild<QAction*>("EXIT2")->trigger(); }));
    ASSERT_TRUE(shown());
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { form.close(); }));  // the close box
    // None of the four ways out may ask or warn about anything on the way.
    EXPECT_TRUE(platform::testing::ShownBoxes().empty());
}

// Alt+X within the open FILE menu, as a person does it: the menu opened with a
// click on FILE, then Alt pressed, X pressed and both let go, each key going in
// through the window system to whichever window has the keyboard at that moment.
TEST_F(MainWindowTest, AltXInTheOpenFileMenuEndsTheProgram) {
    Generate();
    TForm1Qt form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto* file = Part<QMenu>(form, "FILE1");
    QWindow* window = form.windowHandle();
    // The click is sent to the native window, so the middle of FILE has to be turned from menu bar
    // coordinates into those of the form.
    const QPoint onFile = form.menuBar()->mapTo(&form, form.menuBar()->actionGeometry(file->menuAction()).center());
    // The popup may take a moment to come up, so this waits up to three seconds until it is the
    // active one; keys sent earlier could go to the main window instead.
    auto openFile = [&] {
        QTest::mouseClick(window, Qt::LeftButton, {}, onFile);
        return QTest::qWaitFor([&] { return QApplication::activePopupWidget() == file; }, 3000);
    };
    // Alt alone, pressed and let go, only closes the menu.
    ASSERT_TRUE(openFile());
    // Settles what Alt does alone, so that the ending seen below is known to come from X.
    QTest::keyClick(window, Qt::Key_Alt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }, 3000));
    EXPECT_FALSE(platform::ui::App()->Terminated());

    // Opened again, because the Alt press above has closed it.
    ASSERT_TRUE(openFile());
    EXPECT_TRUE(testing_support::EndsTheProgram([&] { QTest::keyClick(window, Qt::Key_X, Qt::AltModifier); }));
    EXPECT_TRUE(platform::testing::ShownBoxes().empty());
}

// The report is a text editor, which could keep the Return key for itself. With the focus there,
// the key must still reach the default button.
TEST_F(MainWindowTest, ReturnInTheReportPressesOk) {
    Generate();
    // The run OK starts stops at once at a server port that is no number.
    WriteSetting(HKEY_LOCAL_MACHINE, "Software\\Tolvane\\Kavro\\Servers", "localhost,none", "");
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    TForm1Qt form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QSignalSpy ok(Part<QPushButton>(form, "BitBtn1"), &QPushButton::clicked);
    auto* memo = Part<QPlainTextEdit>(form, "Memo1");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Return);
    // Exactly one click: the key was neither swallowed by the editor nor passed on twice. The box
    // below then shows that the click really started a run.
    EXPECT_EQ(ok.count(), 1);
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text,
              "The port \"none\" of the server \"localhost\" is not a whole number. Nothing was sent.");
}

TEST_F(MainWindowTest, HelpTopicsOpensTheWindowsTopicInTheHelpWindow) {
    Generate();
    TForm1Qt form;
    form.show();
    QString caption, text;
    // The watch acts on the help window while it is open, so caption and text are copied out
    // there. Escape then closes it, and the checks after the trigger work on the copies.
    testing_support::ModalWatch watch("HelpForm", [&](QWidget* w) {
        caption = w->windowTitle();
        text = w->findChild<QPlainTextEdit*>("mmoTopic")->toPlainText();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    form.findChild<QAction*>("HELPTOPICS1")->trigger();
    EXPECT_TRUE(watch.Seen());
    EXPECT_EQ(caption, "Help - The upload utility");
    EXPECT_TRUE(text.contains("Prepare invoice for upload"));
}

TEST_F(MainWindowTest, F1OpensTheAboutBoxModallyAndTheWindowStaysAsItWas) {
    Generate();
    TForm1Qt form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const auto before = form.ReportLines();

    QString caption;
    bool modal = false;
    testing_support::ModalWatch watch("frmTolvaneAbout", [&](QWidget* about) {
        caption = about->windowTitle();
        modal = about->isModal();
        about->findChild<QPushButton*>("OKButton")->click();
    });
    // Sent to the form, so the shortcut of the ABOUT action is what opens the box.
    QTest::keyClick(&form, Qt::Key_F1);
    // Waits for the box to have been seen and also to be gone; checking only the first could
    // compare the report while the box is still open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Seen() && !QApplication::activeModalWidget(); }, 3000));
    EXPECT_TRUE(caption.startsWith("About "));
    EXPECT_TRUE(modal);
    EXPECT_EQ(form.ReportLines(), before);
    EXPECT_TRUE(Shown(form, "BitBtn1"));
    // Freed once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->objectName() == "frmTolvaneAbout"; }),
              0);
}

}  // namespace
