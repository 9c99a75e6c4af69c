// Settings helpers: every unit reads and writes its settings through these.
//
// Each call reads the store as it is when made; nothing it holds is kept between
// calls (SettingDefaults keeps one opening for the reads of one key it is made
// for). Missing keys and values are not errors: reading gives "", listing gives
// nothing, and a write that cannot be made (no store can be written) is dropped
// without a word. A store that cannot be read is no absent value: its reading
// raises ESettingUnreadable, and no default is written over what it may hold.
// What raises platform::RegistryError to the caller: reading a value that is not
// text, and a refusal while reading or writing a key that did open.
#pragma once

#include "platform/settings.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rpc {

// The registry's root keys; every caller in the system uses HKEY_LOCAL_MACHINE.
enum class RootKey { LocalMachine };
inline constexpr RootKey HKEY_LOCAL_MACHINE = RootKey::LocalMachine;

// The server host name where none is set: the default of the "Server" setting
// and the name of the server list's default entry.
inline constexpr const char* kDefaultServerHost = "localhost";

// A setting, or the value names of a key, that could not be read because the
// store could not: says which, which store and why, for site staff to mend.
class ESettingUnreadable : public platform::RegistryStoreError {
public:
    // `name` empty: the key's value names.
    ESettingUnreadable(std::string_view keyPath, std::string_view name, const platform::RegistryStoreError& cause);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// The value's text, or "" when the key or the value does not exist. Creates nothing.
std::string ReadSetting(RootKey root, std::string_view keyPath, std::string_view name);

// Writes `value` as a REG_SZ text, creating every missing key on the path.
void WriteSetting(RootKey root, std::string_view keyPath, std::string_view name, std::string_view value);

// ReadSetting; when that gives "" (missing, or stored empty), writes `defaultValue`
// under the name and returns it, stored or not. Nothing is written when the store
// could not be read.
std::string ReadSettingDefault(RootKey root, std::string_view keyPath, std::string_view name,
                               std::string_view defaultValue);

// Several values of one key read as ReadSettingDefault reads each, with the store
// opened once for all of them (a component reads four settings at its creation,
// and the upload creates one for every batch). The values of `names` are read
// together, at the first Read; any other read gives what the store holds when it
// is made. A default is written at the read that misses it, and an error of a
// value is raised at its read.
class SettingDefaults {
public:
    SettingDefaults(RootKey root, std::string_view keyPath, std::vector<std::string_view> names = {});
    ~SettingDefaults();
    SettingDefaults(const SettingDefaults&) = delete;
    SettingDefaults& operator=(const SettingDefaults&) = delete;

    std::string Read(std::string_view name, std::string_view defaultValue);

private:
    RootKey root_;
    std::string keyPath_;
    struct Opened;
    std::unique_ptr<Opened> opened_;
};

// Empties `list`, then fills it with the key's value names in creation order.
// Subkeys are not listed; a value with the empty name gives an empty line.
void ReadSettingNames(RootKey root, std::string_view keyPath, std::vector<std::string>& list);

// `whenTrue` when `test` holds, else `whenFalse`.
std::string PickText(bool test, std::string_view whenTrue, std::string_view whenFalse);

}  // namespace rpc
