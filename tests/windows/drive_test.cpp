// Drive C on Windows: names as the file system matches them, files written whole,
// one run at a time.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempRoot;

TEST(DriveWin32, TheRealDriveWithoutAMachineRoot) {
    TempRoot root;
    SetEnvironmentVariableW(L"TOLVANE_ROOT", nullptr);
    EXPECT_EQ(platform::DriveFolder(), fs::path(L"C:\\"));
    EXPECT_EQ(platform::DrivePath("C:\\INVOICE.DAT"), fs::path(L"C:\\INVOICE.DAT"));
    SetEnvironmentVariableW(L"TOLVANE_ROOT", root.path().wstring().c_str());
    EXPECT_EQ(platform::DriveFolder(), root.drive());
}

// The file system matches names regardless of case: one file, under any spelling,
// and never a second variant.
TEST(DriveWin32, NamesMatchAsWindowsMatchesThem) {
    TempRoot root;
    root.writeDriveFile("INVCRC.dat", "security");
    for (const char* name : {"C:\\INVCRC.dat", "C:\\invcrc.DAT", "c:\\InvCrc.Dat"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(platform::DriveFileExists(name));
        EXPECT_EQ(platform::DriveFileVariants(name).size(), 1u);
        EXPECT_EQ(platform::DeleteOtherCaseVariants(name), 0u);
    }
    platform::WriteDriveFile("C:\\invcrc.dat", "replaced");
    EXPECT_EQ(TempRoot::readFile(root.drive() / "INVCRC.dat"), "replaced");
    EXPECT_EQ(platform::DeleteDriveFileVariants("C:\\Invcrc.dat"), 1u);
    EXPECT_FALSE(platform::DriveFileExists("C:\\INVCRC.dat"));
    EXPECT_FALSE(platform::DeleteDriveFile("C:\\INVCRC.dat"));
}

// Bytes go to disk as they are (no text mode), the whole file or nothing.
TEST(DriveWin32, AnAtomicFileReplacesOnlyOnCommitAndKeepsItsBytes) {
    TempRoot root;
    root.writeDriveFile("A.DAT", "old");
    const std::string bytes("one\r\ntwo\nthree\r\x1a\0end", 20);
    {
        platform::AtomicDriveFile file("C:\\A.DAT");
        file.Write(bytes);
        EXPECT_EQ(TempRoot::readFile(root.drive() / "A.DAT"), "old");
    }
    EXPECT_EQ(TempRoot::readFile(root.drive() / "A.DAT"), "old");
    {
        platform::AtomicDriveFile file("C:\\A.DAT");
        file.Write(bytes);
        file.Commit();
    }
    EXPECT_EQ(TempRoot::readFile(root.drive() / "A.DAT"), bytes);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root.drive())) ++entries;
    EXPECT_EQ(entries, 1) << "no temporary left";
}

// The lock is a named mutex of the folder: taken once, in this process or another.
TEST(DriveWin32, OneLockOnTheFolderAtATime) {
    TempRoot root;
    {
        platform::DriveLock first;
        ASSERT_TRUE(first.Held());
        platform::DriveLock second;
        EXPECT_FALSE(second.Held());
    }
    platform::DriveLock again;
    EXPECT_TRUE(again.Held());
    platform::DriveLock waited(std::chrono::milliseconds(100));
    EXPECT_FALSE(waited.Held()) << "the wait ends without the lock";
}

// A file's identity is the file, not its name: another file written under the
// name, as krtcrc writes it, is another identity.
TEST(DriveWin32, AnotherFileUnderTheNameHasAnotherIdentity) {
    TempRoot root;
    EXPECT_FALSE(platform::IdentityOfDriveFile("C:\\INVCRC.dat"));
    platform::WriteDriveFile("C:\\INVCRC.dat", "one\r\n");
    const auto first = platform::IdentityOfDriveFile("C:\\invcrc.DAT");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size, 5);
    EXPECT_EQ(platform::IdentityOfDriveFile("C:\\INVCRC.dat"), first);
    platform::WriteDriveFile("C:\\INVCRC.dat", "one\r\n");
    EXPECT_NE(platform::IdentityOfDriveFile("C:\\INVCRC.dat"), first);
    fs::create_directory(root.drive() / L"DIR.DAT");
    EXPECT_FALSE(platform::IdentityOfDriveFile("C:\\DIR.DAT"));
}

TEST(DriveWin32, SettingNamesMapUnderTheDrive) {
    TempRoot root;
    EXPECT_EQ(platform::HostPath("C:\\Kavro\\pendix.hlp"), root.drive() / L"Kavro" / L"pendix.hlp");
    EXPECT_EQ(platform::HostPath("\\Kavro"), root.drive() / L"Kavro");
    for (const char* refused : {"Kavro", "D:\\Kavro", "\\\\server\\share", "C:\\..\\x", "C:Kavro"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(platform::HostPath(refused));
    }
}

}  // namespace
