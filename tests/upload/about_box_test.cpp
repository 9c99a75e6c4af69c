/*
 * Builds the real Qt about box on actual files and compares its labels with figures worked out
 * separately here. One test uses the running test program, whose version block is the one declared
 * below; others write small files into a temporary folder and pass their path to the box. The
 * caption and date helpers are also called directly, without a window. The date test changes the
 * process's time zone and Qt's default locale, which later tests would see, so it puts both back
 * at its end.
 */
#include "platform/version_block.h"
#include "support/TempRoot.h"
#include "upload/qt/frmTolvaneAbout_qt.h"
#include "ElfFixture.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

using namespace upload;

// The test program's own block, as the upload utility carries one.
TOLVANE_VERSION_BLOCK("040904E4", "1.0.0.5", "About Test");

namespace {

using elf_fixture::Block;

// Computes the expected checksum with zlib, apart from the code under test. Binary mode and stream
// buffer iterators keep every byte, white space included.
std::string ReferenceCrc(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Eight hexadecimal digits and the terminating zero; the format pads with zeros, so a small
    // checksum still fills all eight.
    char text[9];
    std::snprintf(text, sizeof text, "%08lX",
                  crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    return text;
}

// The label must exist under this object name, since the search result is used at once.
QString Text(const TfrmTolvaneAboutQt& about, const char* label) { return about.findChild<QLabel*>(label)->text(); }

TEST(AboutBoxTest, ShowsTheTrueFiguresOfTheRunningProgramFile) {
    TfrmTolvaneAboutQt about;
    // The link leads to the executable of this very process, which a box built without a path must
    // find for itself.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(about.Form().ProgramFile(), self.string());
    EXPECT_EQ(Text(about, "lblVersion"), "Version: 1.0.0.5");
    EXPECT_EQ(Text(about, "lblProductName"), "About Test");
    EXPECT_EQ(Text(about, "lblCRC").toStdString(), "CRC: " + ReferenceCrc(self));
    EXPECT_EQ(about.windowTitle(), "About upload_tests");
    EXPECT_EQ(about.objectName(), "frmTolvaneAbout");
    EXPECT_EQ(about.size(), QSize(353, 236));
    auto* ok = about.findChild<QPushButton*>("OKButton");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(139, 204, 75, 25));

    // The logo is centred in the panel; the centred texts span it.
    const auto* panel = about.findChild<QFrame*>("Panel1");
    // (337 - 153) / 2 is 92, from the panel's and the logo's widths.
    EXPECT_EQ(about.findChild<QLabel*>("TolvaneLogo")->x(), (337 - 153) / 2);
    EXPECT_EQ(about.findChild<QLabel*>("lblProductName")->width(), panel->width() - 10);
    // Version, date and checksum stay apart on their line, inside the panel.
    const QRect version = about.findChild<QLabel*>("lblVersion")->geometry();
    const QRect date = about.findChild<QLabel*>("lblDate")->geometry();
    const QRect crc = about.findChild<QLabel*>("lblCRC")->geometry();
    // QRect::right() is the last column inside the rectangle, so strictly less means that the two
    // labels share no pixel.
    EXPECT_LT(version.right(), date.left());
    EXPECT_LT(date.right(), crc.left());
    EXPECT_LE(crc.right(), panel->width() - 8);
}

// Separates two kinds of absence. Without a block both labels show their fallback wording; with a
// block that lacks the entry looked for, the text is simply empty. In the last case the first
// translation, 04090000, picks the table, so "Right" is found there, while the version held only
// under 040904E4 must not be shown.
TEST(AboutBoxTest, VersionTextsFollowWhatTheFileHolds) {
    testing_support::TempRoot root;
    struct Case {
        const char* name;
        std::string bytes;
        const char* version;
        const char* product;
    } cases[] = {
        {"no block", "not a program\n", "Version: Not in File", "Not Identified In File"},
        {"no translation table",
         elf_fixture::ElfWithSection(".tolvane_version", Block({{"\\StringFileInfo\\040904E4\\FileVersion", "9"}})),
         "Version: ", ""},
        {"first translation names the table",
         elf_fixture::ElfWithSection(".tolvane_version",
                                     Block({{"\\VarFileInfo\\Translation", "04090000 040904E4"},
                                            {"\\StringFileInfo\\040904E4\\FileVersion", "wrong"},
                                            {"\\StringFileInfo\\04090000\\ProductName", "Right"}})),
         "Version: ", "Right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes the same file name, so the caption stays fixed while the contents
        // change.
        const auto file = root.path() / "KRT_VENDOR_UPLOAD.exe";
        elf_fixture::Write(file, c.bytes);
        TfrmTolvaneAboutQt about(nullptr, QString::fromStdString(file.string()));
        EXPECT_EQ(Text(about, "lblVersion"), c.version);
        EXPECT_EQ(Text(about, "lblProductName"), c.product);
        EXPECT_EQ(about.windowTitle(), "About KRT_VENDOR_UPLOAD");
        EXPECT_EQ(Text(about, "lblCRC").toStdString(), "CRC: " + ReferenceCrc(file));
    }
}

TEST(AboutBoxTest, CaptionDropsTheFolderAndAnExtensionOnly) {
    // Both slash and backslash end a folder. Only the last extension goes, so "upload.tool.bin"
    // keeps "upload.tool"; the dot in the folder "a.b" does not count, and a name that merely
    // begins with a dot is kept whole.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Program Files\\Tolvane\\KRT_VENDOR_UPLOAD.exe", "About KRT_VENDOR_UPLOAD"},
        {"KRT_VENDOR_UPLOAD.exe", "About KRT_VENDOR_UPLOAD"},
        {"/opt/tolvane/bin/KRT_VENDOR_UPLOAD", "About KRT_VENDOR_UPLOAD"},
        {"/opt/a.b/upload.tool.bin", "About upload.tool"},
        {"/home/x/.upload", "About .upload"},
    };
    for (const auto& [file, caption] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(AboutCaption(file), caption);
    }
}

TEST(AboutBoxTest, DateIsTheFileTimeInLocalTimeWithTheMonthInTheUsersLanguage) {
    EXPECT_EQ(AboutDateText(QDateTime(QDate(2001, 3, 5), QTime(14, 7)), QLocale(QLocale::English)),
              "March 05, 2001 14:07");
    EXPECT_EQ(AboutDateText(QDateTime(QDate(2001, 12, 9), QTime(8, 30)), QLocale(QLocale::German)),
              "Dezember 09, 2001 08:30");

    // 5 March 2001 19:07 UTC is 14:07 in a zone five hours behind.
    const char* savedTz = std::getenv("TZ");
    // Copied before setenv runs, because the pointer from getenv may no longer hold the old value
    // afterwards.
    const std::string saved = savedTz ? savedTz : "";
    setenv("TZ", "EST5", 1);
    // Makes the C library take up the changed TZ now.
    tzset();
    // A default-constructed QLocale takes the current default, so this keeps it for the restore
    // below.
    const QLocale savedLocale;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    testing_support::TempRoot root;
    const auto file = root.path() / "KRT_VENDOR_UPLOAD";
    elf_fixture::Write(file, "x");
    // 983819220 seconds is 11386 days and 68820 seconds after the epoch, and 68820 seconds is
    // 19:07. Access and modification time are set alike.
    const timespec times[2] = {{983819220, 0}, {983819220, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // Built only now, when file time, zone and locale are all in place for the text it makes.
    TfrmTolvaneAboutQt about(nullptr, QString::fromStdString(file.string()));
    EXPECT_EQ(Text(about, "lblDate"), "March 05, 2001 14:07");

    QLocale::setDefault(savedLocale);
    // A TZ that was not set is removed again rather than set to empty, since an empty TZ is a
    // setting of its own.
    if (savedTz) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
    tzset();
}

}  // namespace
