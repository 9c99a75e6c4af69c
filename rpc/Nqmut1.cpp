#include "rpc/Nqmut1.h"

#include "platform/settings.h"

#include <optional>

using platform::RegistryKey;
using platform::RegistryStoreError;

// The store holds HKEY_LOCAL_MACHINE only, the one root there is.

namespace {

// The key opened for reading; nullptr when it does not exist or the store cannot
// be read, which `unreadable` tells apart.
std::unique_ptr<RegistryKey> OpenForReading(std::string_view keyPath, bool& unreadable) {
    unreadable = false;
    try {
        return RegistryKey::OpenRead(keyPath);
    } catch (const RegistryStoreError&) {
        unreadable = true;
        return nullptr;
    }
}

std::string ReadText(std::string_view keyPath, std::string_view name, bool& unreadable) {
    std::unique_ptr<RegistryKey> key = OpenForReading(keyPath, unreadable);
    if (!key) return {};
    return key->ReadText(name).value_or(std::string());
}

}  // namespace

std::string ReadSetting(RootKey, std::string_view keyPath, std::string_view name) {
    bool unreadable = false;
    return ReadText(keyPath, name, unreadable);
}

void WriteSetting(RootKey, std::string_view keyPath, std::string_view name, std::string_view value) {
    std::unique_ptr<RegistryKey> key;
    try {
        key = RegistryKey::OpenWrite(keyPath);
    } catch (const RegistryStoreError&) {
        return;
    }
    if (!key) return;
    key->WriteText(name, value);
}

std::string ReadSettingDefault(RootKey root, std::string_view keyPath, std::string_view name,
                               std::string_view defaultValue) {
    bool unreadable = false;
    std::string value = ReadText(keyPath, name, unreadable);
    if (!value.empty()) return value;
    // A store that could not be read may well hold a value: writing the default
    // over it, once the store is free again, would lose it.
    if (!unreadable) WriteSetting(root, keyPath, name, defaultValue);
    return std::string(defaultValue);
}

void ReadSettingNames(RootKey, std::string_view keyPath, std::vector<std::string>& list) {
    list.clear();
    bool unreadable = false;
    std::unique_ptr<RegistryKey> key = OpenForReading(keyPath, unreadable);
    if (!key) return;
    list = key->ValueNames();
}

std::string PickText(bool test, std::string_view whenTrue, std::string_view whenFalse) {
    return std::string(test ? whenTrue : whenFalse);
}
