// The settings store on the registry, under the test's own HKEY_LOCAL_MACHINE
// (TempRoot points it at a fresh key): the model the programs rely on.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "support/RunProgram.h"
#include "support/TempRoot.h"

namespace {

using platform::RegistryKey;
using platform::RegistryValue;
using platform::ValueKind;

// Built anew for each test, so the tests can write under the same Software\Tolvane\Kavro key
// without meeting one another's values.
class RegistryTest : public ::testing::Test {
protected:
    testing_support::TempRoot root_;
};

TEST_F(RegistryTest, KeysAndNamesIgnoreCaseAndTextsKeepTheirBytes) {
    // The bytes E9 and A7 are not valid UTF-8 where they stand, so a store that passed the text
    // through UTF-8 would fail the comparison below.
    const std::string text = "caf\xe9 \xa7 ^ 9200";  // Windows-1252
    RegistryKey::OpenWrite("Software\\Tolvane\\Kavro")->WriteText("ListenerPort", text);
    auto key = RegistryKey::OpenRead("SOFTWARE\\tolvane\\KAVRO");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadText("listenerport"), text);
    EXPECT_EQ(key->ReadText("Missing"), std::nullopt);
    EXPECT_EQ(RegistryKey::OpenRead("Software\\Tolvane\\Nothing"), nullptr);
    // Asked a second time on purpose: had the first read made the key, this one would find it.
    EXPECT_EQ(RegistryKey::OpenRead("Software\\Tolvane\\Nothing"), nullptr) << "a read creates nothing";
    EXPECT_EQ(RegistryKey::OpenRead("\\Software"), nullptr);
    // An empty name is the key's unnamed default value, and an empty text is still a value: it
    // must read back as "" and not as the nullopt that a missing name gives.
    RegistryKey::OpenWrite("Software\\Tolvane\\Kavro")->WriteText("", "");
    EXPECT_EQ(RegistryKey::OpenRead("Software\\Tolvane\\Kavro")->ReadText(""), "");
}

// The registry promises the values of a key, not their order (Wine lists them
// sorted, Windows in creation order): the names are checked as a set.
TEST_F(RegistryTest, ListsEveryValueNameAndNoSubkey) {
    auto key = RegistryKey::OpenWrite("Software\\Tolvane\\Kavro\\Servers");
    for (const char* name : {"zeta,9200", "alpha,9300", "", "Mid,1"}) key->WriteText(name, "");
    // A subkey beside the values, which must not turn up among the names.
    RegistryKey::OpenWrite("Software\\Tolvane\\Kavro\\Servers\\Sub");
    // Writes over the existing value, since names ignore case. The list keeps the spelling it was
    // first written with, so "alpha,9300" is expected once and "ALPHA,9300" not at all.
    key->WriteText("ALPHA,9300", "again");
    std::vector<std::string> names = RegistryKey::OpenRead("Software\\Tolvane\\Kavro\\Servers")->ValueNames();
    // Sorted by byte value, so capitals come before small letters: "Mid,1" stands ahead of
    // "alpha,9300".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "Mid,1", "alpha,9300", "zeta,9200"}));
    EXPECT_TRUE(RegistryKey::OpenRead("Software\\Tolvane\\Kavro\\Servers\\Sub")->ValueNames().empty());
}

TEST_F(RegistryTest, TextKindsReadAsTextOtherKindsRefuse) {
    auto key = RegistryKey::OpenWrite("Software\\Tolvane\\Kavro");
    key->WriteValue("Expand", RegistryValue{ValueKind::ExpandText, "%SystemRoot%\\x"});
    // The length 4 is needed: built from the bare literal, the string would end at the first zero
    // byte and hold one byte, not four.
    key->WriteValue("Number", RegistryValue{ValueKind::Number, std::string("\x01\0\0\0", 4)});
    key->WriteValue("Bytes", RegistryValue{ValueKind::Binary, "\x01\x02"});
    EXPECT_EQ(key->ReadText("Expand"), "%SystemRoot%\\x") << "unexpanded";
    EXPECT_EQ(key->ReadValue("Number")->kind, ValueKind::Number);
    // A value of the wrong kind throws, where a missing one gives nullopt, so a caller can tell
    // the two apart.
    EXPECT_THROW(key->ReadText("Number"), platform::RegistryError);
    EXPECT_THROW(key->ReadText("Bytes"), platform::RegistryError);
    // The result says whether there was a value to delete: "expand" removes "Expand", and the
    // second call finds nothing left.
    EXPECT_TRUE(key->DeleteValue("expand"));
    EXPECT_FALSE(key->DeleteValue("Expand"));
    // A key from OpenRead refuses writes even where the store itself can be written.
    EXPECT_THROW(RegistryKey::OpenRead("Software\\Tolvane\\Kavro")->WriteText("x", "y"), platform::RegistryError);
}

TEST_F(RegistryTest, AStoreThatMayNotBeWrittenOpensNoKeyForWriting) {
    // This state outlasts the key and the test's own objects, so it has to be lifted again at the
    // end or later tests could not open a key for writing.
    platform::testing::ForceReadOnlyStore(true);
    try {
        RegistryKey::OpenWrite("Software\\Tolvane\\Kavro");
        // Records the failure without leaving the test, so the read-only state is still lifted
        // below.
        ADD_FAILURE() << "opened";
    } catch (const platform::RegistryStoreError& e) {
        EXPECT_EQ(e.store(), std::filesystem::path(L"HKEY_LOCAL_MACHINE"));
        EXPECT_EQ(e.reason(), "it is read-only");
    }
    platform::testing::ForceReadOnlyStore(false);
}

// tolvane-settings on the machine's own HKEY_LOCAL_MACHINE (in Wine, that of the
// build's own prefix), under a key that is this test's alone.
TEST(SettingsTool, ReadsAndWritesTheRealRegistry) {
    // The process id keeps two runs at the same time from sharing a key.
    const std::string key = "Software\\TolvaneTests\\Tool" + std::to_string(GetCurrentProcessId());
    using testing_support::RunProgram;
    EXPECT_EQ(RunProgram(TOLVANE_SETTINGS_PROGRAM, {"set", key, "myserver,9200", "x y"}).status, 0);
    auto got = RunProgram(TOLVANE_SETTINGS_PROGRAM, {"get", key, "MYSERVER,9200"});
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, "x y\n");
    EXPECT_EQ(RunProgram(TOLVANE_SETTINGS_PROGRAM, {"list", key}).out, "myserver,9200\n");
    EXPECT_EQ(RunProgram(TOLVANE_SETTINGS_PROGRAM, {"delete", key, "myserver,9200"}).status, 0);
    auto missing = RunProgram(TOLVANE_SETTINGS_PROGRAM, {"get", key, "myserver,9200"});
    // The tool's exit status tells the cases apart: 1 for a value that is not there, 2 for a key
    // path it does not accept.
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tolvane-settings: the key '" + key + "' has no value 'myserver,9200'\n");
    EXPECT_EQ(RunProgram(TOLVANE_SETTINGS_PROGRAM, {"get", "\\bad", "x"}).status, 2);
    // The real registry keeps the key after the test ends, so it is removed here with all that is
    // under it.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
}

}  // namespace
