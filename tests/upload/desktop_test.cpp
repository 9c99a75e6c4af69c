// KRT_VENDOR_UPLOAD itself on a desktop of its own (Xvfb and openbox), driven
// by key presses that go in through the X server as a person's do, against the
// stand-in server in this process: the keys of its menus, and asking the program
// to end while the invoice is on its way.
#include "support/UploadSite.h"
#include "crcgen/SecurityFileGenerator.h"
#include "support/Desktop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::Desktop;
using testing_support::ProgramOnDesktop;
using testing_support::UploadSite;
using testing_support::WaitUntil;
using namespace std::chrono_literals;

constexpr const char* kMainCaption = "DRUG ACCOUNTABILITY UPLOAD UTILITY";
constexpr const char* kClosingCaption = "DRUG ACCOUNTABILITY UPLOAD UTILITY (closes when the transfer ends)";
constexpr const char* kBoxCaption = "DRUG ACCOUNTABILITY UPLOAD";
constexpr const char* kSignonCaption = "TOLVANE Sign-on";
constexpr const char* kMessageCaption = "Signon Message";

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop.Ready()) << desktop.Why(); }

    // An invoice of `count` lines as krtcrc leaves it, on the site's drive.
    static void Deliver(const UploadSite& site, int count) {
        std::string bytes;
        for (int n = 0; n < count; ++n) bytes += "INV^" + std::to_string(n) + "^ASPIRIN 81MG x" + std::to_string(n) + "\r\n";
        site.root().writeDriveFile("INVOICE.DAT", bytes);
        ASSERT_EQ(GenerateSecurityFiles().status, GenerationStatus::Done);
        site.ListAsOnlyServer();
    }
    static bool DriveHolds(const UploadSite& site, const std::string& name) {
        return std::filesystem::exists(site.root().drive() / name);
    }

    // The program, started as a person starts it, once its window has the keyboard.
    std::unique_ptr<ProgramOnDesktop> Start() {
        auto program = std::make_unique<ProgramOnDesktop>(KRT_VENDOR_UPLOAD_PROGRAM,
                                                        std::vector<std::string>{"QT_QPA_PLATFORM=xcb"});
        EXPECT_TRUE(WaitUntil([&] { return main = Window(kMainCaption), !main.empty(); })) << program->Errors();
        EXPECT_TRUE(desktop.Activate(main));
        return program;
    }
    std::string Window(const std::string& caption) { return desktop.ShownWindow(caption).value_or(""); }
    // The one menu of `program` that is open, once it is.
    std::string OpenMenu(ProgramOnDesktop& program) {
        std::string menu;
        WaitUntil([&] {
            const auto menus = desktop.OpenMenus(program.pid());
            if (menus.size() == 1) menu = menus.front();
            return !menu.empty();
        });
        return menu;
    }
    bool NoMenuOpen(ProgramOnDesktop& program) {
        return WaitUntil([&] { return desktop.OpenMenus(program.pid()).empty(); });
    }
    // Which of the main window's menus `menu` is, by where it opened under the bar.
    std::string Which(const std::string& menu) {
        const int offset = desktop.Left(menu) - desktop.Left(main);
        return offset < 30 ? "FILE" : "HELP";
    }
    // Types the codes into the sign-on window and passes the server's message.
    bool SignOn(const std::string& access, const std::string& verify) {
        const std::string signon = WaitForWindow(kSignonCaption);
        if (signon.empty() || !desktop.Activate(signon)) return false;
        desktop.Type(access);
        desktop.Keys({"Tab"});
        desktop.Type(verify);
        desktop.Keys({"Return"});
        const std::string message = WaitForWindow(kMessageCaption);
        if (message.empty() || !desktop.Activate(message)) return false;
        desktop.Keys({"Return"});
        return true;
    }
    std::string WaitForWindow(const std::string& caption) {
        std::string window;
        WaitUntil([&] { return window = Window(caption), !window.empty(); });
        return window;
    }
    // The help window of this caption has come up, and Escape closes it.
    bool HelpClosesByEscape(const std::string& caption) {
        const std::string help = WaitForWindow(caption);
        if (help.empty() || !desktop.Activate(help)) return false;
        desktop.Keys({"Escape"});
        return WaitUntil([&] { return Window(caption).empty(); });
    }
    // Cancel in the sign-on window: the run's error box is answered, and FILE, E&XIT
    // in the main window, whose menu the keyboard still reaches, ends the program.
    void CancelSignOnAndEndByTheMenu(ProgramOnDesktop& program, const std::string& signon) {
        ASSERT_TRUE(desktop.Activate(signon));
        desktop.Keys({"Escape"});  // Cancel
        const std::string box = WaitForWindow(kBoxCaption);
        ASSERT_FALSE(box.empty());
        ASSERT_TRUE(desktop.Activate(box));
        desktop.Keys({"Return"});
        ASSERT_TRUE(WaitUntil([&] { return Window(kBoxCaption).empty(); }));
        ASSERT_TRUE(desktop.Activate(main));
        desktop.Keys({"alt+f"});
        ASSERT_FALSE(OpenMenu(program).empty());
        desktop.Keys({"alt+x"});
        EXPECT_EQ(program.WaitForEnd(30s), 0) << program.Errors();
    }

    Desktop desktop;
    std::string main;
};

// Each way to a menu, then Alt+X within FILE: the program ends, nothing sent.
TEST_F(DesktopTest, TheMenusOpenByTheirKeysAndAltXInFileEndsTheProgram) {
    struct Way {
        const char* name;
        std::vector<std::string> keys;
        const char* opens;
    } ways[] = {
        {"Alt+F", {"alt+f"}, "FILE"},
        {"Alt+H", {"alt+h"}, "HELP"},
        {"F10, then Down", {"F10", "Down"}, "FILE"},
        {"F10, Right, then Down", {"F10", "Right", "Down"}, "HELP"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        UploadSite site;
        Deliver(site, 20);
        auto program = Start();
        desktop.Keys(way.keys);
        std::string menu = OpenMenu(*program);
        ASSERT_FALSE(menu.empty()) << "no menu opened";
        EXPECT_EQ(Which(menu), way.opens);
        if (Which(menu) == "HELP") {
            desktop.Keys({"Left"});  // along the bar to FILE
            ASSERT_TRUE(WaitUntil([&] {
                const auto menus = desktop.OpenMenus(program->pid());
                return menus.size() == 1 && Which(menus.front()) == "FILE";
            }));
        }
        desktop.Keys({"alt+x"});
        EXPECT_EQ(program->WaitForEnd(30s), 0) << program->Errors();
        EXPECT_TRUE(DriveHolds(site, "INVCRC.dat"));
        EXPECT_TRUE(DriveHolds(site, "INVOICE.DAT"));
        EXPECT_TRUE(site.Uploads().empty());
    }
}

// Help as a person opens it: HELP, Help Topics in the main window and F1 in the
// sign-on window each bring up the help window at the window's own topic, named
// in its caption, and Escape closes it.
TEST_F(DesktopTest, HelpTopicsAndF1OpenTheHelpWindowAtTheWindowsTopic) {
    UploadSite site;
    Deliver(site, 20);
    auto program = Start();
    desktop.Keys({"alt+h"});
    ASSERT_FALSE(OpenMenu(*program).empty());
    desktop.Keys({"h"});
    ASSERT_TRUE(HelpClosesByEscape("Help - The upload utility")) << program->Errors();

    ASSERT_TRUE(desktop.Activate(main));
    desktop.Keys({"Return"});  // OK
    const std::string signon = WaitForWindow(kSignonCaption);
    ASSERT_FALSE(signon.empty()) << program->Errors();
    ASSERT_TRUE(desktop.Activate(signon));
    desktop.Keys({"F1"});
    ASSERT_TRUE(HelpClosesByEscape("Help - TOLVANE Sign-on")) << program->Errors();
    CancelSignOnAndEndByTheMenu(*program, signon);
}

// The sign-on window's own menu comes up by its keys; the sign-on is then
// cancelled, the run stops with the error box, and only the main window's menu
// is left, which the keyboard reaches.
TEST_F(DesktopTest, AfterACancelledSignOnTheKeyboardStillEndsTheProgramThroughTheMenu) {
    UploadSite site;
    Deliver(site, 20);
    auto program = Start();
    desktop.Keys({"Return"});  // OK
    const std::string signon = WaitForWindow(kSignonCaption);
    ASSERT_FALSE(signon.empty()) << program->Errors();
    ASSERT_TRUE(desktop.Activate(signon));
    for (const char* key : {"shift+F10", "Menu"}) {
        SCOPED_TRACE(key);
        desktop.Keys({key});
        EXPECT_FALSE(OpenMenu(*program).empty());
        desktop.Keys({"Escape"});
        EXPECT_TRUE(NoMenuOpen(*program));
    }
    ASSERT_NO_FATAL_FAILURE(CancelSignOnAndEndByTheMenu(*program, signon));
    EXPECT_FALSE(DriveHolds(site, "INVCRC.dat"));
    EXPECT_TRUE(DriveHolds(site, "INVOICE.DAT"));
}

// FILE, E&XIT or the close box while a slow server takes the batches: the window
// stays, says it will close, and its status goes on moving; the program ends by
// itself once the closing call is made, with no box left to wait on.
TEST_F(DesktopTest, AskedToEndDuringTheRunTheWindowStaysUntilTheTransferEnds) {
    struct Way {
        const char* name;
        std::vector<std::vector<std::string>> steps;  // keys, each group after an open menu
    } ways[] = {
        {"FILE, E&XIT", {{"alt+f"}, {"alt+x"}}},
        {"the close box (Alt+F4 to the window manager)", {{"alt+F4"}}},
    };
    constexpr int kLines = 4004;  // four full batches
    standin::FaultRule slow;
    slow.procedure = "KRT UPLOAD";
    slow.fault.kind = standin::FaultKind::Delay;
    slow.fault.delayMs = 800;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        UploadSite site({slow});
        Deliver(site, kLines);
        auto program = Start();
        desktop.Keys({"Return"});  // OK
        ASSERT_TRUE(SignOn("PHARM2", "PHARM2PASS!")) << program->Errors();
        auto received = [&] {
            const auto uploads = site.Uploads();
            return uploads.empty() ? std::int64_t{0} : uploads.back().lineCount;
        };
        ASSERT_TRUE(WaitUntil([&] { return received() >= 1001; }, 60s));
        ASSERT_TRUE(desktop.Activate(main));
        for (std::size_t step = 0; step < way.steps.size(); ++step) {
            if (step > 0) {
                ASSERT_FALSE(OpenMenu(*program).empty());
            }
            desktop.Keys(way.steps[step]);
        }
        ASSERT_TRUE(WaitUntil([&] { return desktop.Caption(main) == kClosingCaption; }, 60s));
        EXPECT_EQ(Window(kClosingCaption), main) << "the window is still shown";
        EXPECT_LT(received(), kLines) << "asked before the last batch";
        // The status line (under the menu bar, above the animation) changes while
        // the window is still shown.
        const auto status = [&] { return desktop.Pixels(main, 40, 30, 241, 30); };
        const std::string before = status();
        ASSERT_FALSE(before.empty());
        bool shownThroughout = true;
        EXPECT_TRUE(WaitUntil([&] {
            const std::string now = status();
            shownThroughout = shownThroughout && !now.empty();
            return now != before || !program->Running();
        }, 60s));
        EXPECT_TRUE(shownThroughout);
        EXPECT_TRUE(program->Running()) << "the window went before its status moved";

        EXPECT_EQ(program->WaitForEnd(120s), 0) << program->Errors();
        const auto uploads = site.Uploads();
        ASSERT_EQ(uploads.size(), 1u);
        EXPECT_TRUE(uploads[0].closedAt.has_value());
        EXPECT_EQ(uploads[0].lineCount, kLines);
        EXPECT_TRUE(std::filesystem::is_empty(site.root().drive()));
    }
}

// A clerk who may not upload presses OK: the run is in the history, which FILE,
// Upload History (Alt+F, H) shows; FILE, Prepare invoice for upload then makes the
// security files anew and says the invoice is ready.
TEST_F(DesktopTest, TheHistoryShowsARefusedRunAndTheInvoiceIsPreparedAgainFromTheMenu) {
    UploadSite site;
    Deliver(site, 5);
    auto program = Start();
    desktop.Keys({"Return"});  // OK
    ASSERT_TRUE(SignOn("CLERK1", "CLERK1PASS!")) << program->Errors();
    ASSERT_TRUE(WaitUntil([&] { return !DriveHolds(site, "INVCRC.dat"); }));
    ASSERT_TRUE(desktop.Activate(main));
    // The sorry line shows once the first call is answered; the menu works then.
    desktop.Keys({"alt+f", "h"});
    const std::string historyWindow = WaitForWindow("Upload History");
    ASSERT_FALSE(historyWindow.empty()) << program->Errors();
    if (const char* shots = std::getenv("TOLVANE_SCREENSHOTS")) {
        desktop.Screenshot(std::string(shots) + "/upload-history.png");
    }
    desktop.Keys({"Escape"});
    ASSERT_TRUE(WaitUntil([&] { return Window("Upload History").empty(); }));

    ASSERT_TRUE(desktop.Activate(main));
    desktop.Keys({"alt+f"});
    ASSERT_FALSE(OpenMenu(*program).empty());
    desktop.Keys({"Down", "Down", "Return"});  // the second entry: none is marked when the menu opens
    const std::string box = WaitForWindow(kBoxCaption);
    ASSERT_FALSE(box.empty()) << program->Errors();
    EXPECT_TRUE(DriveHolds(site, "INVCRC.dat"));
    if (const char* shots = std::getenv("TOLVANE_SCREENSHOTS")) {
        desktop.Screenshot(std::string(shots) + "/prepared.png");
    }
    ASSERT_TRUE(desktop.Activate(box));
    desktop.Keys({"Return"});
    ASSERT_TRUE(WaitUntil([&] { return Window(kBoxCaption).empty(); }));
    ASSERT_TRUE(desktop.Activate(main));
    desktop.Keys({"alt+f", "alt+x"});
    EXPECT_EQ(program->WaitForEnd(30s), 0) << program->Errors();
}

}  // namespace
