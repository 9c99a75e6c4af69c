#include "rpc/Nqmut1.h"

#include "platform/settings.h"

#include <optional>

using platform::RegistryKey;
using platform::RegistryStoreError;

// The store holds HKEY_LOCAL_MACHINE only, the one root there is.
//
// Every call opens the store for itself, but for SettingDefaults, whose reads of
// one key share an opening.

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
    return SettingDefaults(root, keyPath).Read(name, defaultValue);
}

struct SettingDefaults::Opened {
    std::unique_ptr<RegistryKey> key;  // null: the key does not exist, or the store is unreadable
    bool unreadable = false;
};

SettingDefaults::SettingDefaults(RootKey root, std::string_view keyPath)
    : root_(root), keyPath_(keyPath), opened_(std::make_unique<Opened>()) {
    opened_->key = OpenForReading(keyPath, opened_->unreadable);
}

SettingDefaults::~SettingDefaults() = default;

std::string SettingDefaults::Read(std::string_view name, std::string_view defaultValue) {
    // A key that did not exist at the opening may have been made by a default
    // written since.
    if (!opened_->key && !opened_->unreadable) opened_->key = OpenForReading(keyPath_, opened_->unreadable);
    std::string value = opened_->key ? opened_->key->ReadText(name).value_or(std::string()) : std::string();
    if (!value.empty()) return value;
    // A store that could not be read may well hold a value: writing the default
    // over it, once the store is free again, would lose it.
    if (!opened_->unreadable) WriteSetting(root_, keyPath_, name, defaultValue);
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
