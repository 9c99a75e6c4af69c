// The main window of krtcrc on Qt's offscreen platform.
#include "crcgen/krt_crc32.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <filesystem>

#include "InvoiceCheck.h"
#include "platform/dialogs.h"
#include "shared/FileChecksum.h"
#include "support/TempRoot.h"

namespace {

using namespace crcgen_testing;

// Shown boxes and queued answers outlive a test, so they are cleared on both sides of it. `root_`
// is a member, so each test has its own temporary root, in place before SetUp runs and until
// TearDown is over.
class KrtcrcWindow : public ::testing::Test {
protected:
    void SetUp() override { platform::testing::Reset(); }
    void TearDown() override { platform::testing::Reset(); }
    testing_support::TempRoot root_;
};

TEST_F(KrtcrcWindow, HasItsPartsWhereTheyBelong) {
    TFRM_KRT_MAIN form(true);
    EXPECT_EQ(form.objectName(), "FRM_KRT_MAIN");
    EXPECT_EQ(form.windowTitle(), "DRUG ACCOUNTABILITY UPLOAD");
    EXPECT_EQ(form.pos(), QPoint(186, 142));
    EXPECT_EQ(form.size(), QSize(624, 366));
    auto* button = form.findChild<QPushButton*>("Button1");
    // The parts are found by object name, so renaming one breaks the test; ASSERT keeps a null
    // pointer from being used below.
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "Button1");
    EXPECT_EQ(button->geometry(), QRect(536, 0, 75, 25));
    const std::pair<const char*, QRect> lists[] = {
        {"ListBox1", QRect(16, 24, 569, 97)},
        {"ListBox2", QRect(16, 200, 569, 97)},
        {"ListBox3", QRect(16, 136, 561, 57)},
    };
    for (const auto& [name, geometry] : lists) {
        SCOPED_TRACE(name);
        auto* list = form.findChild<QListWidget*>(name);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->geometry(), geometry);
    }
}

TEST_F(KrtcrcWindow, DoneEndsQuietly) {
    root_.writeDriveFile("INVOICE.DAT", "ITM^1\n");
    // Given false, the constructor does the whole job: the status, the list and the output file
    // are checked right after it, with no call in between.
    TFRM_KRT_MAIN form(false);
    EXPECT_EQ(form.ExitStatus(), kExitDone);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(platform::testing::ShownBoxes().empty());
    auto* list = form.findChild<QListWidget*>("ListBox1");
    ASSERT_EQ(list->count(), 1);
    // The second checksum is taken over the bytes of the written file, whose name is the first
    // checksum plus .DAT, so the line ties invoice and output together.
    EXPECT_EQ(list->item(0)->text().toStdString(),
              "CRC^INVOICE.DAT^" + CrcText("ITM^1\n") + "^" +
                  CrcText(testing_support::TempRoot::readFile(root_.drive() / (CrcText("ITM^1\n") + ".DAT"))));
}

TEST_F(KrtcrcWindow, NoInvoiceEndsWithoutAMessage) {
    TFRM_KRT_MAIN form(false);
    EXPECT_EQ(form.ExitStatus(), kExitNoInvoice);
    EXPECT_TRUE(platform::testing::ShownBoxes().empty());
}

TEST_F(KrtcrcWindow, ErrorBoxAndTheWindowStaysOpen) {
    root_.writeDriveFile("INVOICE.DAT", "x\n");
    std::filesystem::create_directory(root_.drive() / (CrcText("x\n") + ".DAT"));
    // The answer must be queued before the form exists, because the error box comes up inside the
    // constructor.
    platform::testing::QueueAnswer(platform::BoxAnswer::Ok);
    TFRM_KRT_MAIN form(false);
    EXPECT_EQ(form.ExitStatus(), kExitFailed);
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(platform::testing::ShownBoxes().size(), 1u);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].kind, platform::BoxKind::Error);
    EXPECT_EQ(platform::testing::ShownBoxes()[0].text, "Cannot write \"C:\\" + CrcText("x\n") + ".DAT\": Is a directory");

    // With the invoice still there, activation and Button1 leave the window be;
    // once it is gone they close it.
    form.Button1Click();
    EXPECT_TRUE(form.isVisible());
    std::filesystem::remove(root_.drive() / "INVOICE.DAT");
    // click() goes through the button's signal and so also checks that it is connected, whereas
    // Button1Click() above calls the handler directly.
    form.findChild<QPushButton*>("Button1")->click();
    EXPECT_FALSE(form.isVisible());
}

}  // namespace
