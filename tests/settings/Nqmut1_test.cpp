// The settings helpers every unit reads and writes its settings through.
#include "rpc/Nqmut1.h"

#include "platform/settings.h"
#include "support/BrokenStore.h"
#include "support/TempRoot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>

using namespace rpc;

namespace {

// kServers is a subkey of kKavro, so the first value written under it brings kKavro into being as
// well, with no values of its own.
constexpr const char* kKavro = "Software\\Tolvane\\Kavro";
constexpr const char* kServers = "Software\\Tolvane\\Kavro\\Servers";

// Each test gets its own fixture and so its own root_, with the store as registry.db inside it.
// The read-only switch is a free function outside the fixture, so TearDown turns it off even when
// a failed ASSERT has left the test early; otherwise later tests would find their writes dropped.
class SettingsHelpersTest : public ::testing::Test {
protected:
    void TearDown() override { platform::testing::ForceReadOnlyStore(false); }
    // Looks for the file itself, since asking through the helpers would mix the check with the
    // code under test.
    bool StoreExists() const { return std::filesystem::exists(root_.path() / "registry.db"); }

    testing_support::TempRoot root_;
};

TEST_F(SettingsHelpersTest, ReadingWhatIsMissingGivesEmptyAndCreatesNothing) {
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "Server"), "");
    // The stale entry shows that the list is emptied when the key is missing, not merely left
    // alone.
    std::vector<std::string> list{"stale"};
    ReadSettingNames(HKEY_LOCAL_MACHINE, kServers, list);
    EXPECT_TRUE(list.empty());
    // Has to come before the write below, which creates the store file.
    EXPECT_FALSE(StoreExists());

    // From here the store exists but the key does not, a different way to be missing than having
    // no file at all.
    WriteSetting(HKEY_LOCAL_MACHINE, "Software\\Other", "x", "1");
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "Server"), "");
    EXPECT_FALSE(platform::RegistryKey::OpenRead(kKavro));
}

TEST_F(SettingsHelpersTest, WriteThenReadAcrossLetterCase) {
    WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "ListenerPort", "9200");
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, "software\\tolvane\\kavro", "LISTENERPORT"), "9200");
    // The differently spelled name must overwrite the same value; had it added a second one, the
    // read below would still find "9200".
    WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "listenerport", "9300");
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "ListenerPort"), "9300");
}

// An empty value counts as missing: stored "" with default "1" returns "1" and leaves "1" in the
// store. A stored "0" is a real value and stays. When the store is read-only the default is still
// returned, but the stored state does not change.
TEST_F(SettingsHelpersTest, ReadSettingDefaultCases) {
    struct Case {
        const char* what;
        const char* stored;  // nullptr: no such value
        bool readOnly;
        const char* returned;
        const char* storedAfter;  // nullptr: still no such value
    } const cases[] = {
        {"missing value", nullptr, false, "1", "1"},
        {"empty value", "", false, "1", "1"},
        {"value present", "0", false, "0", "0"},
        {"missing value, store read-only", nullptr, true, "1", nullptr},
        {"empty value, store read-only", "", true, "1", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A key per case, Case0 to Case4, so a default written by one case cannot satisfy the
        // next.
        std::string key = std::string(kKavro) + "\\Case" + std::to_string(n++);
        // Without this value the read-only case with nothing stored would have no key, and the
        // OpenRead below would be dereferenced while empty.
        WriteSetting(HKEY_LOCAL_MACHINE, key, "Other", "x");  // the key exists in every case
        if (c.stored) WriteSetting(HKEY_LOCAL_MACHINE, key, "ClearResults", c.stored);
        // Set only after the case's values are written, or those writes would be dropped too.
        platform::testing::ForceReadOnlyStore(c.readOnly);
        EXPECT_EQ(ReadSettingDefault(HKEY_LOCAL_MACHINE, key, "ClearResults", "1"), c.returned);
        platform::testing::ForceReadOnlyStore(false);
        auto stored = platform::RegistryKey::OpenRead(key)->ReadText("ClearResults");
        // A null storedAfter cannot be compared as text, so it is checked against nullopt instead.
        if (c.storedAfter) EXPECT_EQ(stored, c.storedAfter);
        else EXPECT_EQ(stored, std::nullopt);
        // A second call reads back what the first one left.
        EXPECT_EQ(ReadSettingDefault(HKEY_LOCAL_MACHINE, key, "ClearResults", "1"), c.returned);
    }
}

TEST_F(SettingsHelpersTest, ADroppedWriteRaisesNothingAndStoresNothing) {
    platform::testing::ForceReadOnlyStore(true);
    EXPECT_NO_THROW(WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "Server", "host"));
    // The caller gets the default even though it could not be stored.
    EXPECT_EQ(ReadSettingDefault(HKEY_LOCAL_MACHINE, kKavro, "Server", "host"), "host");
    platform::testing::ForceReadOnlyStore(false);
    // Still empty once the store is writable again, so neither dropped write was kept for later.
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "Server"), "");
}

// A store that cannot be read is no absent value: every read says which setting,
// which store and why, and no default is written over what the store may hold.
TEST_F(SettingsHelpersTest, AStoreThatCannotBeReadIsNamedAtEveryReadAndGetsNoDefault) {
    const std::string store = (root_.path() / "registry.db").string();
    const struct {
        const char* what;
        void (*spoil)();
        const char* reason;
    } spoils[] = {
        {"cut short", testing_support::TruncateStore, "database disk image is malformed"},
        {"garbage", testing_support::WriteGarbageStore, "file is not a database"},
    };
    for (const auto& spoil : spoils) {
        SCOPED_TRACE(spoil.what);
        // The previous round left a spoiled file, and writes to that would be silently dropped,
        // leaving the new round without its settings.
        std::filesystem::remove(store);
        WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "Server", "site-host");
        WriteSetting(HKEY_LOCAL_MACHINE, kServers, "site-host,9200", "");
        spoil.spoil();
        // Taken after the spoiling, so the comparison at the end of the round shows that no read
        // or write touched the damaged file.
        const std::string before = testing_support::TempRoot::readFile(store);
        const std::string tail = " cannot be read from the settings store " + store + ": " + spoil.reason + ".";
        // Takes the start of the message and adds the shared tail, giving for instance: The
        // "KavroDr" setting under "Software\Tolvane\Kavro" cannot be read from the settings store,
        // then the path, a colon and the reason. An exception of another type is not caught here
        // and fails the test.
        auto expectNamed = [&](const std::function<void()>& read, const std::string& what) {
            try {
                read();
                ADD_FAILURE() << "read without an error: " << what;
            } catch (const platform::RegistryStoreError& e) {
                EXPECT_EQ(std::string(e.what()), what + tail);
                EXPECT_EQ(e.store(), root_.path() / "registry.db");
                EXPECT_EQ(e.reason(), spoil.reason);
            }
        };
        // KavroDr was never written, yet the answer is an error and not "", because a damaged
        // store cannot tell that it is missing.
        expectNamed([] { ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "KavroDr"); },
                    "The \"KavroDr\" setting under \"Software\\Tolvane\\Kavro\"");
        std::vector<std::string> list{"stale"};
        expectNamed([&] { ReadSettingNames(HKEY_LOCAL_MACHINE, kServers, list); },
                    "The settings under \"Software\\Tolvane\\Kavro\\Servers\"");
        // The list is emptied even when the read throws, so a caller who catches the error holds
        // no old names.
        EXPECT_TRUE(list.empty());
        expectNamed([] { ReadSettingDefault(HKEY_LOCAL_MACHINE, kKavro, "Server", "localhost"); },
                    "The \"Server\" setting under \"Software\\Tolvane\\Kavro\"");
        // As a component reads its settings at its creation: the first read names its setting.
        SettingDefaults settings(HKEY_LOCAL_MACHINE, kKavro, {"ClearParameters", "ListenerPort"});
        // Constructing the object above raises nothing; the error waits for the first Read, which
        // can name its setting.
        expectNamed([&] { settings.Read("ClearParameters", "1"); },
                    "The \"ClearParameters\" setting under \"Software\\Tolvane\\Kavro\"");
        // Writes that cannot be made stay dropped without a word.
        EXPECT_NO_THROW(WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "ListenerPort", "9200"));
        EXPECT_EQ(testing_support::TempRoot::readFile(store), before);
    }
}

TEST_F(SettingsHelpersTest, ReadSettingNamesListsValuesOnlyInCreationOrder) {
    WriteSetting(HKEY_LOCAL_MACHINE, kServers, "zeta,9200", "");
    // An empty name is a value like the others and is listed in its place.
    WriteSetting(HKEY_LOCAL_MACHINE, kServers, "", "");
    WriteSetting(HKEY_LOCAL_MACHINE, kServers, "alpha,9300", "");
    // Neither the subkey nor the value inside it may appear in the list.
    WriteSetting(HKEY_LOCAL_MACHINE, kServers + std::string("\\Sub"), "inner", "");

    std::vector<std::string> list{"stale"};
    ReadSettingNames(HKEY_LOCAL_MACHINE, kServers, list);
    EXPECT_EQ(list, (std::vector<std::string>{"zeta,9200", "", "alpha,9300"}));

    // Subkeys only: the key exists and lists nothing.
    list = {"stale"};
    // This key exists only as a parent of kServers.
    ReadSettingNames(HKEY_LOCAL_MACHINE, "Software\\Tolvane", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(SettingsHelpersTest, ANonTextValueRaisesTheRegistryError) {
    // Written through RegistryKey to give the value a kind other than text.
    platform::RegistryKey::OpenWrite(kKavro)->WriteValue("ListenerPort", {platform::ValueKind::Number, "9200"});
    EXPECT_THROW(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "ListenerPort"), platform::RegistryError);
    // A value of the wrong kind is not treated as missing, so the default does not stand in for
    // it.
    EXPECT_THROW(ReadSettingDefault(HKEY_LOCAL_MACHINE, kKavro, "ListenerPort", "9200"),
                 platform::RegistryError);
}

// The listed names are read together, but each reads, writes its default and
// fails at its own read, in the caller's order.
TEST_F(SettingsHelpersTest, SettingDefaultsOfListedNamesReadEachInTurn) {
    WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "Server", "site-host");
    platform::RegistryKey::OpenWrite(kKavro)->WriteValue("ListenerPort", {platform::ValueKind::Number, "9200"});
    // The number sits in the middle of the list, to show that the names before and after it still
    // read normally.
    SettingDefaults settings(HKEY_LOCAL_MACHINE, kKavro, {"ClearParameters", "ListenerPort", "Server"});
    EXPECT_EQ(settings.Read("ClearParameters", "1"), "1");
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "ClearParameters"), "1");  // written at its read
    EXPECT_THROW(settings.Read("ListenerPort", "9200"), platform::RegistryError);
    EXPECT_EQ(settings.Read("Server", "localhost"), "site-host");
    // A name read again, or not listed, is read as the store holds it then.
    WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "Server", "");
    // The first Read gave "site-host"; this one sees the emptied value, returns the default and
    // stores it.
    EXPECT_EQ(settings.Read("Server", "localhost"), "localhost");
    EXPECT_EQ(settings.Read("ClearResults", "1"), "1");
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "Server"), "localhost");
}

// The store refuses every value write, while keys still open for writing.
TEST_F(SettingsHelpersTest, ARefusedWriteToAKeyThatOpenedRaisesTheRegistryError) {
    // Also creates the reg_value table, which must exist before triggers can be put on it.
    WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "Server", "old");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_.path() / "registry.db").c_str(), &db), SQLITE_OK);
    // Two triggers, so that both a new value and an overwritten one are refused.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER refuse_insert BEFORE INSERT ON reg_value BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                           "CREATE TRIGGER refuse_update BEFORE UPDATE ON reg_value BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Unlike a store whose keys cannot be opened for writing, where the write is dropped, a
    // refusal after the key has opened reaches the caller.
    EXPECT_THROW(WriteSetting(HKEY_LOCAL_MACHINE, kKavro, "Server", "new"), platform::RegistryError);
    EXPECT_THROW(ReadSettingDefault(HKEY_LOCAL_MACHINE, kKavro, "ListenerPort", "9200"), platform::RegistryError);
    EXPECT_EQ(ReadSetting(HKEY_LOCAL_MACHINE, kKavro, "Server"), "old");
}

// An empty text is a valid choice and does not fall through to the other one.
TEST(PickTextTest, PicksTheSecondWhenTrueElseTheThird) {
    EXPECT_EQ(PickText(true, "yes", "no"), "yes");
    EXPECT_EQ(PickText(false, "yes", "no"), "no");
    EXPECT_EQ(PickText(false, "yes", ""), "");
    EXPECT_EQ(PickText(true, "", "no"), "");
}

}  // namespace
