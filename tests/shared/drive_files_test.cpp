/*
 * Checks how names in the style of C:\INVOICE.DAT turn into host paths below the root, and that
 * files there are replaced whole or not at all. Each test that touches files first makes a
 * TempRoot, which points TOLVANE_ROOT at a folder of its own; the platform calls find their files
 * through that variable, while the tests look at the same folder directly. The AtomicDriveFile
 * tests count the entries of the drive folder, because a leftover temporary file would show up
 * there.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "support/FailingAllocation.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

TEST(DriveFiles, MapsToTheMachineRoot) {
    testing_support::TempRoot root;
    EXPECT_EQ(platform::MachineRoot(), root.path());
    EXPECT_EQ(platform::DriveFolder(), root.drive());
    EXPECT_EQ(platform::DrivePath("C:\\INVOICE.DAT"), root.drive() / "INVOICE.DAT");
    // Without the variable the fixed system folder is the root. Only the path is compared, so
    // nothing there is touched.
    unsetenv("TOLVANE_ROOT");
    EXPECT_EQ(platform::MachineRoot(), fs::path("/var/lib/tolvane"));
    setenv("TOLVANE_ROOT", root.path().c_str(), 1);
}

TEST(DriveFiles, OnlyPlainNamesInTheDriveRoot) {
    // A valid name is the C drive in either case, a backslash, and one part that is not empty, not
    // a dot name, and free of separators and colons.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"C:\\INVOICE.DAT", true}, {"c:\\x", true},          {"C:\\", false},
        {"D:\\X.DAT", false},      {"C:X.DAT", false},       {"C:\\..", false},
        {"C:\\.", false},          {"C:\\A\\B", false},      {"C:\\A/B", false},
        {"C:\\A:B", false},        {"INVOICE.DAT", false},   {"C:/X", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::IsDriveRootName(c.name), c.valid);
        if (!c.valid) {
            EXPECT_THROW(platform::DrivePath(c.name), std::invalid_argument);
        }
    }
    // The length of 6 carries the zero byte into the view. As a plain C string the name would end
    // at C:\A, which is valid, and the check would prove nothing.
    EXPECT_FALSE(platform::IsDriveRootName(std::string_view("C:\\A\0B", 6)));
}

TEST(DriveFiles, NamesMatchRegardlessOfCase) {
    testing_support::TempRoot root;
    root.writeDriveFile("invcrc.DAT", "x");
    // An existing file is found under any case, and the path returned has the spelling on disk,
    // not the one asked for.
    EXPECT_EQ(platform::DrivePath("C:\\INVCRC.dat"), root.drive() / "invcrc.DAT");
    EXPECT_TRUE(platform::DriveFileExists("C:\\INVCRC.DAT"));
    EXPECT_TRUE(platform::DeleteDriveFile("C:\\InvCrc.Dat"));
    EXPECT_FALSE(platform::DriveFileExists("C:\\INVCRC.DAT"));
    // Deleting a file that is not there gives false and does not throw.
    EXPECT_FALSE(platform::DeleteDriveFile("C:\\INVCRC.DAT"));
    // A new file keeps the case the program used.
    platform::WriteDriveFile("C:\\INVCRC.dat", "line\r\n");
    // This holds only because invcrc.DAT was deleted above; otherwise the write would have matched
    // that file and kept its spelling.
    EXPECT_TRUE(fs::exists(root.drive() / "INVCRC.dat"));
}

TEST(DriveFiles, SettingNamesMapToHostPathsWithEachPartMatchedRegardlessOfCase) {
    testing_support::TempRoot root;
    fs::create_directories(root.drive() / "Kavro");
    root.writeDriveFile("Kavro/PENDIX.HLP", "help");
    fs::create_directories(root.path() / "opt" / "Agent");
    const std::string abs = root.path().string();
    // Each part takes the spelling found on disk, and a last part that does not exist stays as
    // given. Doubled backslashes count as one, and an absolute host path may mix both separators.
    // Relative names, other drives, network shares and dot parts give no path at all; they are not
    // resolved.
    const struct {
        std::string name;
        std::optional<fs::path> path;
    } cases[] = {
        {"C:\\KAVRO\\pendix.hlp", root.drive() / "Kavro" / "PENDIX.HLP"},
        {"c:\\kavro\\\\Pendix.Hlp", root.drive() / "Kavro" / "PENDIX.HLP"},
        {"C:\\Kavro\\new.hlp", root.drive() / "Kavro" / "new.hlp"},
        {"C:\\", root.drive()},
        // An empty folder setting leaves "\pendix.hlp": the root of the one drive.
        {"\\pendix.hlp", root.drive() / "pendix.hlp"},
        {abs + "/opt/agent\\Pendix.Exe", root.path() / "opt" / "Agent" / "Pendix.Exe"},
        {"pendix.hlp", std::nullopt},
        {"Kavro\\pendix.hlp", std::nullopt},
        {"D:\\Kavro\\pendix.hlp", std::nullopt},
        {"C:pendix.hlp", std::nullopt},
        {"\\\\server\\share\\pendix.hlp", std::nullopt},
        {"C:\\Kavro\\..\\..\\registry.db", std::nullopt},
        {"\\.\\pendix.hlp", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(platform::HostPath(c.name), c.path);
    }
    EXPECT_EQ(platform::HostPath(std::string_view("C:\\A\0B", 6)), std::nullopt);
}

TEST(DriveFiles, AFolderIsNoFileAndCannotBeDeletedAsOne) {
    testing_support::TempRoot root;
    fs::create_directory(root.drive() / "INVCRC.DAT");
    EXPECT_FALSE(platform::DriveFileExists("C:\\INVCRC.DAT"));
    // A folder throws where a missing file gives false, so a caller cannot take it for a file that
    // was already gone.
    EXPECT_THROW(platform::DeleteDriveFile("C:\\INVCRC.DAT"), std::system_error);
}

TEST(AtomicDriveFile, ReplacesOnlyOnCommit) {
    testing_support::TempRoot root;
    root.writeDriveFile("OUT.DAT", "old");
    {
        // The inner scope ends the object's life without a Commit, which is the case under test.
        platform::AtomicDriveFile file("C:\\OUT.DAT");
        file.Write("new ");
        file.Write(std::string(3 << 20, 'z'));  // beyond the buffer
        // About 3 MiB have been written by now, more than the buffer takes, and still none of it
        // may show under the real name.
        EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "OUT.DAT"), "old");
        // Dropped without Commit: the old file stays and no temporary is left.
    }
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "OUT.DAT"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root.drive()), fs::directory_iterator()), 1);

    platform::AtomicDriveFile file("C:\\out.dat");
    file.Write("new");
    // Opened as out.dat, the file still replaces OUT.DAT, and Commit returns the path with the
    // spelling on disk.
    EXPECT_EQ(file.Commit(), root.drive() / "OUT.DAT");
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "OUT.DAT"), "new");
    // One entry means that the temporary became OUT.DAT; the object is still alive here, so its
    // destructor did not do the tidying.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.drive()), fs::directory_iterator()), 1);
}

// An array allocation fails as the file's write buffer would when memory runs out.
TEST(AtomicDriveFile, NoTemporaryLeftWhenItsBufferCannotBeHad) {
    testing_support::TempRoot root;
    testing_support::FailAllocation(0, testing_support::Allocations::Arrays);
    EXPECT_THROW(platform::AtomicDriveFile("C:\\OUT.DAT"), std::bad_alloc);
    testing_support::FailAllocation(-1);
    EXPECT_TRUE(fs::is_empty(root.drive()));

    // Nor when the buffer must grow for one very long line.
    {
        // Built before the failure is switched on, so that the constructor gets its buffer and
        // only the growth to 8 MiB in Append fails.
        platform::AtomicDriveFile file("C:\\OUT.DAT");
        testing_support::FailAllocation(0, testing_support::Allocations::Arrays);
        EXPECT_THROW(file.Append(std::size_t{8} << 20), std::bad_alloc);
        testing_support::FailAllocation(-1);
    }
    // Looked at after the scope, since the object removes its temporary when it is destroyed.
    EXPECT_TRUE(fs::is_empty(root.drive()));
}

TEST(AtomicDriveFile, CreatesAMissingDriveFolder) {
    testing_support::TempRoot root;
    // fs::remove takes away a folder only when it is empty, so nothing may be written to the drive
    // before this.
    fs::remove(root.drive());
    platform::WriteDriveFile("C:\\NEW.DAT", "x");
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "NEW.DAT"), "x");
}

TEST(AtomicDriveFile, AFolderInTheWayFailsAndNamesTheFile) {
    testing_support::TempRoot root;
    fs::create_directory(root.drive() / "OUT.DAT");
    try {
        platform::WriteDriveFile("C:\\OUT.DAT", "x");
        // Reached only when nothing was thrown; it records a failure without throwing, so the
        // catch below does not hide it.
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        // The message gives the name the caller used, not the host path, followed by the system's
        // reason.
        EXPECT_EQ(std::string(e.what()), "Cannot write \"C:\\OUT.DAT\": Is a directory");
    }
    // The folder in the way is the only entry, so the failed write took its temporary with it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root.drive()), fs::directory_iterator()), 1);
}

}  // namespace

