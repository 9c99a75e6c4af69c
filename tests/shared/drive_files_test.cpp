#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <optional>
#include <string>

#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

TEST(DriveFiles, MapsToTheMachineRoot) {
    testing_support::TempRoot root;
    EXPECT_EQ(platform::MachineRoot(), root.path());
    EXPECT_EQ(platform::DriveFolder(), root.drive());
    EXPECT_EQ(platform::DrivePath("C:\\INVOICE.DAT"), root.drive() / "INVOICE.DAT");
    unsetenv("TOLVANE_ROOT");
    EXPECT_EQ(platform::MachineRoot(), fs::path("/var/lib/tolvane"));
    setenv("TOLVANE_ROOT", root.path().c_str(), 1);
}

TEST(DriveFiles, OnlyPlainNamesInTheDriveRoot) {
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
    EXPECT_FALSE(platform::IsDriveRootName(std::string_view("C:\\A\0B", 6)));
}

TEST(DriveFiles, NamesMatchRegardlessOfCase) {
    testing_support::TempRoot root;
    root.writeDriveFile("invcrc.DAT", "x");
    EXPECT_EQ(platform::DrivePath("C:\\INVCRC.dat"), root.drive() / "invcrc.DAT");
    EXPECT_TRUE(platform::DriveFileExists("C:\\INVCRC.DAT"));
    EXPECT_TRUE(platform::DeleteDriveFile("C:\\InvCrc.Dat"));
    EXPECT_FALSE(platform::DriveFileExists("C:\\INVCRC.DAT"));
    EXPECT_FALSE(platform::DeleteDriveFile("C:\\INVCRC.DAT"));
    // A new file keeps the case the program used.
    platform::WriteDriveFile("C:\\INVCRC.dat", "line\r\n");
    EXPECT_TRUE(fs::exists(root.drive() / "INVCRC.dat"));
}

TEST(DriveFiles, SettingNamesMapToHostPathsWithEachPartMatchedRegardlessOfCase) {
    testing_support::TempRoot root;
    fs::create_directories(root.drive() / "Kavro");
    root.writeDriveFile("Kavro/PENDIX.HLP", "help");
    fs::create_directories(root.path() / "opt" / "Agent");
    const std::string abs = root.path().string();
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
    EXPECT_THROW(platform::DeleteDriveFile("C:\\INVCRC.DAT"), std::system_error);
}

TEST(AtomicDriveFile, ReplacesOnlyOnCommit) {
    testing_support::TempRoot root;
    root.writeDriveFile("OUT.DAT", "old");
    {
        platform::AtomicDriveFile file("C:\\OUT.DAT");
        file.Write("new ");
        file.Write(std::string(3 << 20, 'z'));  // beyond the buffer
        EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "OUT.DAT"), "old");
        // Dropped without Commit: the old file stays and no temporary is left.
    }
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "OUT.DAT"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(root.drive()), fs::directory_iterator()), 1);

    platform::AtomicDriveFile file("C:\\out.dat");
    file.Write("new");
    EXPECT_EQ(file.Commit(), root.drive() / "OUT.DAT");
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "OUT.DAT"), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(root.drive()), fs::directory_iterator()), 1);
}

// Run in a child: with the address space held to what the process uses now, the
// file's write buffer cannot be had; exits 0 when that failed cleanly and left no
// temporary file behind.
[[noreturn]] void OpenWithNoRoomForTheBuffer(const fs::path& drive) {
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm || std::fscanf(statm, "%ld", &pages) != 1) std::_Exit(3);
    std::fclose(statm);
    rlimit space{};
    getrlimit(RLIMIT_AS, &space);
    const rlim_t unlimited = space.rlim_cur;
    space.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 10);
    if (setrlimit(RLIMIT_AS, &space) != 0) std::_Exit(4);
    bool refused = false;
    try {
        platform::AtomicDriveFile file("C:\\OUT.DAT");
    } catch (const std::bad_alloc&) {
        refused = true;
    }
    space.rlim_cur = unlimited;
    setrlimit(RLIMIT_AS, &space);
    if (!refused) std::_Exit(5);
    const bool clean = fs::is_empty(drive);
    // The child's own machine root: its TempRoot never reaches its destructor.
    std::error_code ec;
    fs::remove_all(drive.parent_path(), ec);
    std::_Exit(clean ? 0 : 1);
}

TEST(AtomicDriveFile, NoTemporaryLeftWhenItsBufferCannotBeHad) {
    // A fresh process, whose memory holds nothing left over from other tests.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing_support::TempRoot root;
    EXPECT_EXIT(OpenWithNoRoomForTheBuffer(root.drive()), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(AtomicDriveFile, CreatesAMissingDriveFolder) {
    testing_support::TempRoot root;
    fs::remove(root.drive());
    platform::WriteDriveFile("C:\\NEW.DAT", "x");
    EXPECT_EQ(testing_support::TempRoot::readFile(root.drive() / "NEW.DAT"), "x");
}

TEST(AtomicDriveFile, AFolderInTheWayFailsAndNamesTheFile) {
    testing_support::TempRoot root;
    fs::create_directory(root.drive() / "OUT.DAT");
    try {
        platform::WriteDriveFile("C:\\OUT.DAT", "x");
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write \"C:\\OUT.DAT\": Is a directory");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(root.drive()), fs::directory_iterator()), 1);
}

}  // namespace

