#include "rpc/Nqmut1.h"

#include "platform/settings.h"

#include <optional>

using platform::RegistryKey;
using platform::RegistryStoreError;

// The store holds HKEY_LOCAL_MACHINE only, the one root there is.
//
// Every call opens its key for itself, but for SettingDefaults, whose reads of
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
    // The names read together and what that read gave them; each serves the
    // first read of its name only.
    std::vector<std::string> names;
    std::vector<std::optional<platform::RegistryValue>> values;
    bool fetched = false;

    // Reads the names together, once, when the key is open.
    void Fetch() {
        if (fetched || !key) return;
        fetched = true;
        try {
            values = key->ReadValues(std::vector<std::string_view>(names.begin(), names.end()));
        } catch (const platform::RegistryError&) {
            // Raised again by the read of the value it belongs to, name by name.
            values.clear();
        }
    }

    // What the read together gave the name; false when it holds no such name.
    bool Take(std::string_view name, std::optional<platform::RegistryValue>& value) {
        for (std::size_t i = 0; i < names.size() && i < values.size(); ++i) {
            if (names[i] != name) continue;
            value = std::move(values[i]);
            names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
            values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
        return false;
    }
};

SettingDefaults::SettingDefaults(RootKey root, std::string_view keyPath, std::vector<std::string_view> names)
    : root_(root), keyPath_(keyPath), opened_(std::make_unique<Opened>()) {
    opened_->key = OpenForReading(keyPath, opened_->unreadable);
    opened_->names.assign(names.begin(), names.end());
}

SettingDefaults::~SettingDefaults() = default;

std::string SettingDefaults::Read(std::string_view name, std::string_view defaultValue) {
    Opened& o = *opened_;
    // A key that did not exist at the opening may have been made by a default
    // written since; what it holds is then read name by name.
    if (!o.key && !o.unreadable) {
        o.key = OpenForReading(keyPath_, o.unreadable);
        o.fetched = true;
    }
    o.Fetch();
    std::string value;
    if (o.key) {
        std::optional<platform::RegistryValue> fetched;
        std::optional<std::string> text =
            o.Take(name, fetched) ? platform::TextOf(keyPath_, name, std::move(fetched)) : o.key->ReadText(name);
        value = std::move(text).value_or(std::string());
    }
    if (!value.empty()) return value;
    // A store that could not be read may well hold a value: writing the default
    // over it, once the store is free again, would lose it.
    if (!o.unreadable) WriteSetting(root_, keyPath_, name, defaultValue);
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
