// The registry model of the settings store, below the helpers that use it.
#include "platform/settings.h"

#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using platform::RegistryError;
using platform::RegistryKey;
using platform::RegistryValue;
using platform::ValueKind;
using Names = std::vector<std::string>;

namespace {

class StoreTest : public ::testing::Test {
protected:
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

// Stores that cannot be written, in ways that hold for root as well.
TEST_F(StoreTest, AStoreThatCannotBeWrittenOpensNoKeyForWriting) {
    Write("K", "v", "kept");
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    fs::path fileAsRoot = root_.path() / "plain-file";
    std::ofstream(fileAsRoot) << "x";
    fs::path folderAsStore = root_.path() / "folder-root";
    fs::create_directories(folderAsStore / "registry.db");
    const Case cases[] = {
        {"read-only store", [] { platform::testing::ForceReadOnlyStore(true); }},
        {"a file where the root folder should be", [&] { setenv("TOLVANE_ROOT", fileAsRoot.c_str(), 1); }},
        {"a folder where the store should be", [&] { setenv("TOLVANE_ROOT", folderAsStore.c_str(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        EXPECT_FALSE(RegistryKey::OpenWrite("K"));
        EXPECT_FALSE(RegistryKey::OpenWrite("New\\Key"));
        platform::testing::ForceReadOnlyStore(false);
        setenv("TOLVANE_ROOT", root_.path().c_str(), 1);
        EXPECT_FALSE(RegistryKey::OpenRead("New"));
        EXPECT_EQ(RegistryKey::OpenRead("K")->ReadText("v"), "kept");
    }
}

TEST_F(StoreTest, ADamagedStoreIsNeitherReadNorOverwritten) {
    const std::string garbage(4096, '\x5A');
    std::ofstream(store(), std::ios::binary) << garbage;
    EXPECT_FALSE(RegistryKey::OpenRead("K"));
    EXPECT_FALSE(RegistryKey::OpenWrite("K"));
    EXPECT_EQ(testing_support::TempRoot::readFile(store()), garbage);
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
    ASSERT_TRUE(fs::exists(store().string() + "-journal"));

    auto key = RegistryKey::OpenRead("K");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadText("v"), "kept");
}

TEST_F(StoreTest, TwoProgramsWritingAtOnceLoseNothing) {
    constexpr int kEach = 100;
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
        } catch (...) {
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
