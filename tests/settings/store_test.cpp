// The registry model of the settings store, below the helpers that use it.
#include "platform/settings.h"

#include "support/BrokenStore.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;
using platform::RegistryError;
using platform::RegistryKey;
using platform::RegistryStoreError;
using platform::RegistryValue;
using platform::ValueKind;
using Names = std::vector<std::string>;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::testing::SetStoreBusyTimeout(std::chrono::seconds(5));
        platform::testing::SetStoreSettleTime(std::chrono::milliseconds(50));
    }
    fs::path store() const { return root_.path() / "registry.db"; }

    static void Write(std::string_view key, std::string_view name, std::string_view text) {
        auto k = RegistryKey::OpenWrite(key);
        ASSERT_TRUE(k) << key;
        k->WriteText(name, text);
    }
    static Names NamesOf(std::string_view key) {
        auto k = RegistryKey::OpenRead(key);
        return k ? k->ValueNames() : Names{"<no key>"};
    }

    testing_support::TempRoot root_;
};

TEST_F(StoreTest, KeysAndNamesIgnoreCaseAndKeepTheirFirstWriting) {
    Write("Software\\Tolvane\\Kavro", "Server", "alpha");
    Write("SOFTWARE\\tolvane\\KAVRO", "SERVER", "beta");

    auto key = RegistryKey::OpenRead("software\\TOLVANE\\kavro");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadText("sErVeR"), "beta");
    EXPECT_EQ(key->ValueNames(), Names{"Server"});
    // The workstation's accented letters fold as the registry folds them.
    Write("Software", "\xC4", "upper");
    Write("Software", "\xE4", "lower");
    EXPECT_EQ(NamesOf("Software"), (Names{"\xC4"}));
    EXPECT_EQ(RegistryKey::OpenRead("software")->ReadText("\xC4"), "lower");
}

TEST_F(StoreTest, NamesComeInCreationOrderAndAnOverwriteKeepsItsPlace) {
    for (const char* name : {"b", "A", "c"}) Write("K", name, "1");
    Write("K", "a", "2");
    EXPECT_EQ(NamesOf("K"), (Names{"b", "A", "c"}));

    auto key = RegistryKey::OpenWrite("K");
    EXPECT_TRUE(key->DeleteValue("B"));
    EXPECT_FALSE(key->DeleteValue("B"));
    key->WriteText("b", "3");
    EXPECT_EQ(key->ValueNames(), (Names{"A", "c", "b"}));
}

TEST_F(StoreTest, TextKindsReadAsTextOtherKindsRefuse) {
    auto key = RegistryKey::OpenWrite("K");
    key->WriteValue("plain", {ValueKind::Text, "x"});
    key->WriteValue("expand", {ValueKind::ExpandText, "%SystemRoot%\\x"});
    key->WriteValue("number", {ValueKind::Number, std::string("\x01\x00\x00\x00", 4)});
    key->WriteValue("binary", {ValueKind::Binary, std::string("\x00\xFF", 2)});
    key->WriteText("", std::string("8-bit \x80\xFF and \0 kept", 18));

    auto read = RegistryKey::OpenRead("K");
    EXPECT_EQ(read->ReadText("plain"), "x");
    EXPECT_EQ(read->ReadText("expand"), "%SystemRoot%\\x");  // never expanded
    EXPECT_EQ(read->ReadText(""), std::string("8-bit \x80\xFF and \0 kept", 18));
    EXPECT_EQ(read->ReadText("missing"), std::nullopt);
    EXPECT_THROW(read->ReadText("number"), RegistryError);
    EXPECT_THROW(read->ReadText("binary"), RegistryError);
    auto number = read->ReadValue("number");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->kind, ValueKind::Number);
    EXPECT_EQ(number->data, std::string("\x01\x00\x00\x00", 4));
}

TEST_F(StoreTest, AWriteCreatesEveryKeyOnThePathAndAReadCreatesNothing) {
    // A missing machine root stays missing, too.
    fs::path nested = root_.path() / "not-yet";
    setenv("TOLVANE_ROOT", nested.c_str(), 1);
    EXPECT_FALSE(RegistryKey::OpenRead("Software"));
    EXPECT_FALSE(RegistryKey::OpenRead(""));
    EXPECT_FALSE(fs::exists(nested));
    setenv("TOLVANE_ROOT", root_.path().c_str(), 1);

    EXPECT_FALSE(RegistryKey::OpenRead("Software\\Tolvane"));
    EXPECT_FALSE(fs::exists(store()));

    Write("Software\\Tolvane\\Kavro\\Servers", "s,9200", "");
    for (const char* path : {"Software", "Software\\Tolvane", "Software\\Tolvane\\Kavro"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(NamesOf(path), Names{});  // exists, subkeys only
    }
    EXPECT_FALSE(RegistryKey::OpenRead("Software\\Other\\Deeper"));
    EXPECT_FALSE(RegistryKey::OpenRead("Software\\Other"));
}

TEST_F(StoreTest, KeyPathsWithAnEmptyPartOpenNothing) {
    for (const char* path : {"\\Software", "Software\\\\Tolvane", "Software\\"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(RegistryKey::OpenWrite(path));
        EXPECT_FALSE(RegistryKey::OpenRead(path));
    }
}

TEST_F(StoreTest, AKeyOpenedForReadingRefusesWrites) {
    Write("K", "v", "1");
    auto key = RegistryKey::OpenRead("K");
    EXPECT_THROW(key->WriteText("v", "2"), RegistryError);
    EXPECT_THROW(key->DeleteValue("v"), RegistryError);
    EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "1");
}

// The reason a call on the store fails, or "" when it does not.
template <typename Call>
std::string StoreErrorOf(Call call, const fs::path& store, const char* action) {
    try {
        call();
        return "";
    } catch (const RegistryStoreError& e) {
        EXPECT_EQ(e.store(), store);
        EXPECT_EQ(std::string(e.what()),
                  "the settings store " + store.string() + " cannot be " + action + ": " + e.reason());
        return e.reason();
    }
}

// Stores that cannot be written, in ways that hold for root as well.
TEST_F(StoreTest, AStoreThatCannotBeWrittenOpensNoKeyForWriting) {
    Write("K", "v", "kept");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        fs::path store;
        const char* reason;
    };
    fs::path fileAsRoot = root_.path() / "plain-file";
    std::ofstream(fileAsRoot) << "x";
    fs::path folderAsStore = root_.path() / "folder-root";
    fs::create_directories(folderAsStore / "registry.db");
    const Case cases[] = {
        {"read-only store", [] { platform::testing::ForceReadOnlyStore(true); }, store(), "it is read-only"},
        {"a file where the root folder should be", [&] { setenv("TOLVANE_ROOT", fileAsRoot.c_str(), 1); },
         fileAsRoot / "registry.db", "Not a directory"},
        {"a folder where the store should be", [&] { setenv("TOLVANE_ROOT", folderAsStore.c_str(), 1); },
         folderAsStore / "registry.db", "unable to open database file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_EQ(StoreErrorOf([] { RegistryKey::OpenWrite("K"); }, c.store, "written"), c.reason);
        EXPECT_EQ(StoreErrorOf([] { RegistryKey::OpenWrite("New\\Key"); }, c.store, "written"), c.reason);
        platform::testing::ForceReadOnlyStore(false);
        setenv("TOLVANE_ROOT", root_.path().c_str(), 1);
        EXPECT_FALSE(RegistryKey::OpenRead("New"));
        EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "kept");
    }
}

// Never "no such key": a store that cannot be read may hold it.
TEST_F(StoreTest, AStoreThatCannotBeReadIsAnErrorAndIsLeftAsItIs) {
    const struct {
        const char* what;
        std::function<void()> spoil;
        const char* reason;
    } cases[] = {
        {"cut short", testing_support::TruncateStore, "database disk image is malformed"},
        {"not a database", testing_support::WriteGarbageStore, "file is not a database"},
        {"a folder", [this] { fs::remove(store()), fs::create_directory(store()); }, "it is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(store());
        Write("Software\\Tolvane\\Kavro", "Server", "alpha");
        c.spoil();
        const bool folder = fs::is_directory(store());
        const std::string before = folder ? "" : testing_support::TempRoot::readFile(store());
        EXPECT_EQ(StoreErrorOf([] { RegistryKey::OpenRead("Software\\Tolvane\\Kavro"); }, store(), "read"),
                  c.reason);
        EXPECT_EQ(StoreErrorOf([] { RegistryKey::OpenRead("Software\\Missing"); }, store(), "read"), c.reason);
        EXPECT_NE(StoreErrorOf([] { RegistryKey::OpenWrite("Software\\Tolvane\\Kavro"); }, store(), "written"), "");
        if (!folder) {
            EXPECT_EQ(testing_support::TempRoot::readFile(store()), before);
        }
    }
}

TEST_F(StoreTest, AnEmptyFileIsAStoreWithNothingInIt) {
    std::ofstream{store()};
    EXPECT_FALSE(RegistryKey::OpenRead("K"));
    EXPECT_FALSE(RegistryKey::OpenRead(""));
    Write("K", "v", "1");
    EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "1");
}

// Another program in the middle of a write, as BEGIN EXCLUSIVE holds it.
TEST_F(StoreTest, AReaderDoesNotWaitForAWriter) {
    Write("K", "v", "committed");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(store().c_str(), &db), SQLITE_OK);
        sqlite3_stmt* mode = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
        ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
        sqlite3_finalize(mode);
        sqlite3_close(db);
    }
    platform::testing::SetStoreBusyTimeout(std::chrono::milliseconds(0));  // a wait would fail at once
    testing_support::HeldStore held(false);
    ASSERT_TRUE(held.Held());
    auto key = RegistryKey::OpenRead("K");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadText("v"), "committed");
    EXPECT_EQ(key->ValueNames(), Names{"v"});
}

// A store last written before the write-ahead log, whose readers must wait: past
// the wait it is an error, not a missing key, and a write is refused the same way.
TEST_F(StoreTest, AnOldStoreHeldPastTheWaitIsAnError) {
    Write("K", "v", "committed");
    platform::testing::SetStoreBusyTimeout(std::chrono::milliseconds(50));
    {
        testing_support::HeldStore held(true);
        ASSERT_TRUE(held.Held());
        const char* reason = "another program has kept it busy for longer than 50 ms (database is locked)";
        EXPECT_EQ(StoreErrorOf([] { RegistryKey::OpenRead("K"); }, store(), "read"), reason);
        EXPECT_EQ(StoreErrorOf([] { RegistryKey::OpenWrite("K"); }, store(), "written"), reason);
    }
    EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "committed");
    Write("K", "v", "next");  // and the next write moves it to the write-ahead log
    EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "next");
}

// A store that site staff make outside the package (a machine root of their
// own) is theirs to write and their group's to read; the usual umask would let
// everyone read it, the scramble table with it.
TEST_F(StoreTest, ANewStoreIsReadableByItsOwnerAndGroupOnly) {
    const mode_t mask = ::umask(022);
    Write("K", "v", "committed");
    ::umask(mask);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        struct stat st {};
        ASSERT_EQ(::stat((store().string() + suffix).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// The pharmacy users' group and one of its members, played by ids of their own
// (no account is needed for one).
constexpr gid_t kGroup = 61000;
constexpr uid_t kMember = 61001;

// The machine root as the package lays it out: site staff's (the test's user),
// its group may read the folder and the store's files, nobody may write them but
// their owner. Root alone can give files to a group of another id.
void LayOutForTheGroup(const fs::path& root) {
    using fs::perms;
    fs::permissions(root, perms::owner_all | perms::group_read | perms::group_exec);
    for (const auto& entry : fs::directory_iterator(root)) {
        if (::chown(entry.path().c_str(), ::geteuid(), kGroup) != 0) ADD_FAILURE() << entry.path();
        if (entry.is_regular_file()) fs::permissions(entry.path(), perms::owner_read | perms::owner_write | perms::group_read);
    }
    if (::chown(root.c_str(), ::geteuid(), kGroup) != 0) ADD_FAILURE() << root;
}

// What a member of the group reads of "K\\v", and what becomes of a write of
// theirs: the text read, or the reason it cannot be read; " written" when the
// write was made.
std::string AsAMember(const std::function<void()>& write = {}) {
    int result[2];
    if (pipe(result) != 0) return "<no pipe>";
    pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        std::string text = "<cannot become a member>";
        if (setgroups(0, nullptr) == 0 && setgid(kGroup) == 0 && setuid(kMember) == 0) {
            try {
                if (write) write();
                auto key = RegistryKey::OpenRead("K");
                text = key ? key->ReadText("v").value_or("<no value>") : "<no key>";
            } catch (const RegistryStoreError& e) {
                text = e.reason();
            }
        }
        if (::write(result[1], text.data(), text.size()) < 0) _exit(1);
        _exit(0);
    }
    close(result[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(result[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    close(result[0]);
    waitpid(child, nullptr, 0);
    return text;
}

// Members of the group read the store on its write-ahead log from files they may
// not write, while site staff go on writing it; what a member writes is refused
// by the store (the helpers drop it) and changes nothing.
TEST_F(StoreTest, AMemberOfTheGroupReadsTheStoreAndCannotChangeIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can play another user";
    Write("K", "v", "committed");
    LayOutForTheGroup(root_.path());
    EXPECT_EQ(AsAMember(), "committed");
    {
        // Site staff hold a reading open meanwhile, and write.
        auto held = RegistryKey::OpenRead("K");
        EXPECT_EQ(AsAMember(), "committed");
        Write("K", "v", "changed by site staff");
        EXPECT_EQ(AsAMember(), "changed by site staff");
    }
    EXPECT_EQ(AsAMember([] {
                  try {
                      RegistryKey::OpenWrite("K")->WriteText("v", "the member's");
                  } catch (const RegistryStoreError&) {
                  }
              }),
              "changed by site staff");
    EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "changed by site staff");

    // The log's files gone (an administrator's clean-up): said so, not read as missing.
    fs::remove(store().string() + "-wal");
    fs::remove(store().string() + "-shm");
    EXPECT_EQ(AsAMember(),
              "the files of its write-ahead log (-wal, -shm) are missing and this user may not make them in its "
              "folder; a write to the store by its owner makes them");
    Write("K", "w", "");
    EXPECT_EQ(AsAMember(), "changed by site staff");
}

TEST_F(StoreTest, AWriterThatDiedMidWriteLeavesTheOldValueReadable) {
    Write("K", "v", "kept");
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(store().c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; UPDATE reg_value SET data = 'half';", nullptr, nullptr, nullptr);
        _exit(0);  // dies holding a journal that must be rolled back
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    auto key = RegistryKey::OpenRead("K");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadText("v"), "kept");
    key.reset();
    Write("K", "v", "next");  // nothing of the dead writer holds the store
    EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "next");
}

// Runs `work` in a child process, as another program; false when it failed there.
bool InAnotherProgram(const std::function<void()>& work) {
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        bool ok = false;
        try {
            work();
            ok = true;
        } catch (...) {
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a reader finds at K\v, read alone and read together with another name:
// the text, "<no key>", or why the store cannot be read.
std::string ReadNow() {
    try {
        auto key = RegistryKey::OpenRead("K");
        if (!key) return "<no key>";
        const std::string alone = key->ReadText("v").value_or("<no value>");
        const auto together = key->ReadValues({"w", "v"});
        const std::string second = together.at(1) ? together.at(1)->data : "<no value>";
        return second == alone ? alone : "read alone '" + alone + "', together '" + second + "'";
    } catch (const RegistryStoreError& e) {
        return e.reason();
    }
}

// A reader keeps its connection from one opening to the next while the store
// stays as it was; whatever happens to the store in between, the next opening
// reads it as it is now.
TEST_F(StoreTest, AReaderThatKeepsItsConnectionReadsTheStoreAsItIsNow) {
    // Another store's file alone, of the same size, holding K\v = "other".
    const fs::path otherRoot = root_.path() / "other";
    fs::create_directory(otherRoot);
    setenv("TOLVANE_ROOT", otherRoot.c_str(), 1);
    Write("K", "v", "othr");
    setenv("TOLVANE_ROOT", root_.path().c_str(), 1);
    const std::string otherBytes = testing_support::TempRoot::readFile(otherRoot / "registry.db");
    const fs::path log = store().string() + "-wal", index = store().string() + "-shm";
    // Through SQLite itself, leaving the write in the log (a program not of ours).
    auto writeThroughSqlite = [this](const char* text) {
        sqlite3* db = nullptr;
        sqlite3_open(store().c_str(), &db);
        const std::string sql = std::string("UPDATE reg_value SET data = '") + text + "'";
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        if (rc != SQLITE_OK) throw std::runtime_error(sqlite3_errstr(rc));
    };
    auto replaceByOther = [&] {
        fs::copy_file(otherRoot / "registry.db", root_.path() / "copy.db");
        fs::rename(root_.path() / "copy.db", store());
    };
    const struct {
        const char* what;
        bool settled;  // false: changed within the tick of the store's last change
        std::function<void()> change;
        std::string expected;
        int openings;  // connections opened by the reading: 0 when the kept one reads it
    } cases[] = {
        {"written through SQLite by another program", true, [&] { writeThroughSqlite("two"); }, "two", 0},
        {"written by another program of ours", true,
         [&] { EXPECT_TRUE(InAnotherProgram([] { Write("K", "v", "three"); })); }, "three", 1},
        {"replaced by another store", true, replaceByOther, "othr", 1},
        // Nothing of the replaced store's log is read into the one put in its place.
        {"written by another program of ours, then replaced by another store", true,
         [&] {
             EXPECT_TRUE(InAnotherProgram([] { Write("K", "v", "three"); }));
             replaceByOther();
         },
         "othr", 1},
        {"rewritten in place with as many bytes", false,
         [&] { std::ofstream(store(), std::ios::binary | std::ios::in | std::ios::out) << otherBytes; }, "othr", 1},
        {"cut short", true, testing_support::TruncateStore, "database disk image is malformed", 1},
        {"not a database", true, testing_support::WriteGarbageStore, "file is not a database", 1},
        {"removed", true, [&] { fs::remove(store()); }, "<no key>", 0},
        {"made a folder", true, [&] { fs::remove(store()), fs::create_directory(store()); }, "it is not a file", 0},
        {"its log files removed and made anew by another program", true,
         [&] {
             fs::remove(log), fs::remove(index);
             EXPECT_TRUE(InAnotherProgram([&] { writeThroughSqlite("four"); }));
         },
         "four", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(store());
        platform::testing::SetStoreSettleTime(std::chrono::milliseconds(c.settled ? 0 : 50));
        Write("K", "v", "one");
        ASSERT_EQ(ReadNow(), "one");
        const int openings = platform::testing::StoreReadOpenings();
        if (c.settled) {
            ASSERT_EQ(ReadNow(), "one");
            ASSERT_EQ(platform::testing::StoreReadOpenings(), openings);  // the connection was kept
        }
        c.change();
        EXPECT_EQ(ReadNow(), c.expected);
        EXPECT_EQ(platform::testing::StoreReadOpenings() - openings, c.openings);
    }
}

// Each write waits for the other program's, however long a loaded machine makes
// that: the wait's bound, and its error, are tested with a store held on purpose.
// Bounded, a writer could run out of it while the other writes on: SQLite's
// waiting writer only looks again every 100 ms, and each write keeps the store
// through its flushes to disk.
TEST_F(StoreTest, TwoProgramsWritingAtOnceLoseNothing) {
    constexpr int kEach = 100;
    platform::testing::SetStoreBusyTimeout(std::chrono::milliseconds::max());
    Write("Shared", "start", "");
    auto writeMany = [](const std::string& prefix) {
        for (int i = 0; i < kEach; ++i) {
            // A fresh open per write, as the helpers do it.
            auto key = RegistryKey::OpenWrite("Shared");
            if (!key) return false;
            key->WriteText(prefix + std::to_string(i), std::to_string(i));
            auto check = RegistryKey::OpenRead("Shared");
            if (!check || check->ReadText(prefix + std::to_string(i)) != std::to_string(i)) return false;
        }
        return true;
    };
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        bool ok = false;
        try {
            ok = writeMany("child");
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
        }
        _exit(ok ? 0 : 1);
    }
    bool parentOk = writeMany("parent");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(parentOk);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Names names = NamesOf("Shared");
    EXPECT_EQ(names.size(), 1u + 2 * kEach);
    Names parentNames, childNames;
    for (const std::string& name : names) {
        if (name.rfind("parent", 0) == 0) parentNames.push_back(name);
        if (name.rfind("child", 0) == 0) childNames.push_back(name);
    }
    ASSERT_EQ(parentNames.size(), static_cast<std::size_t>(kEach));
    ASSERT_EQ(childNames.size(), static_cast<std::size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(parentNames[i], "parent" + std::to_string(i));
        EXPECT_EQ(childNames[i], "child" + std::to_string(i));
    }
}

}  // namespace
