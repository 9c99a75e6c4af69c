#include "rpc/Nqmut1.h"

#include "platform/settings.h"

using platform::RegistryKey;

// The store holds HKEY_LOCAL_MACHINE only, the one root there is.

std::string ReadSetting(RootKey, std::string_view keyPath, std::string_view name) {
    std::unique_ptr<RegistryKey> key = RegistryKey::OpenRead(keyPath);
    if (!key) return {};
    return key->ReadText(name).value_or(std::string());
}

void WriteSetting(RootKey, std::string_view keyPath, std::string_view name, std::string_view value) {
    std::unique_ptr<RegistryKey> key = RegistryKey::OpenWrite(keyPath);
    if (!key) return;
    key->WriteText(name, value);
}

std::string ReadSettingDefault(RootKey root, std::string_view keyPath, std::string_view name,
                               std::string_view defaultValue) {
    std::string value = ReadSetting(root, keyPath, name);
    if (!value.empty()) return value;
    WriteSetting(root, keyPath, name, defaultValue);
    return std::string(defaultValue);
}

void ReadSettingNames(RootKey, std::string_view keyPath, std::vector<std::string>& list) {
    list.clear();
    std::unique_ptr<RegistryKey> key = RegistryKey::OpenRead(keyPath);
    if (!key) return;
    list = key->ValueNames();
}

std::string PickText(bool test, std::string_view whenTrue, std::string_view whenFalse) {
    return std::string(test ? whenTrue : whenFalse);
}
