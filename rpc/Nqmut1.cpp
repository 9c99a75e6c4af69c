#include "rpc/Nqmut1.h"

#include "platform/settings.h"

#include <optional>

namespace rpc {

using platform::RegistryKey;
using platform::RegistryStoreError;

// The store holds HKEY_LOCAL_MACHINE only, the one root there is.
//
// Every call opens its key for itself, but for SettingDefaults, whose reads of
// one key share an opening.

ESettingUnreadable::ESettingUnreadable(std::string_view keyPath, std::string_view name,
                                       const RegistryStoreError& cause)
    : RegistryStoreError(cause),
      message_((name.empty() ? std::string("The settings") : "The \"" + std::string(name) + "\" setting") +
               " under \"" + std::string(keyPath) + "\" cannot be read from the settings store " +
               cause.store().string() + ": " + cause.reason() + ".") {}

namespace {

// What `read` gives; a store that cannot be read is raised naming the setting.
template <typename Read>
auto NamingTheSetting(std::string_view keyPath, std::string_view name, Read&& read) {
    try {
        return read();
    } catch (const ESettingUnreadable&) {
        throw;
    } catch (const RegistryStoreError& e) {
        throw ESettingUnreadable(keyPath, name, e);
    }
}

}  // namespace

std::string ReadSetting(RootKey, std::string_view keyPath, std::string_view name) {
    return NamingTheSetting(keyPath, name, [&] {
        std::unique_ptr<RegistryKey> key = RegistryKey::OpenRead(keyPath);  // null: no such key
        return key ? key->ReadText(name).value_or(std::string()) : std::string();
    });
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
    // Why the store could not be opened; raised, naming the setting, at each read.
    std::optional<RegistryStoreError> unreadable;
    // The names read together and what that read gave them; each serves the
    // first read of its name only.
    std::vector<std::string> names;
    std::vector<std::optional<platform::RegistryValue>> values;
    bool fetched = false;

    void Open(std::string_view keyPath) {
        try {
            key = RegistryKey::OpenRead(keyPath);
        } catch (const RegistryStoreError& e) {
            unreadable = e;
        }
    }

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
    opened_->Open(keyPath);
    opened_->names.assign(names.begin(), names.end());
}

SettingDefaults::~SettingDefaults() = default;

std::string SettingDefaults::Read(std::string_view name, std::string_view defaultValue) {
    Opened& o = *opened_;
    // A key that did not exist at the opening may have been made by a default
    // written since; what it holds is then read name by name.
    if (!o.key && !o.unreadable) {
        o.Open(keyPath_);
        o.fetched = true;
    }
    // A store that could not be read may well hold a value: no default is
    // written over it, and the caller is told which setting it could not have.
    if (o.unreadable) throw ESettingUnreadable(keyPath_, name, *o.unreadable);
    o.Fetch();
    std::string value;
    if (o.key) {
        std::optional<platform::RegistryValue> fetched;
        value = NamingTheSetting(keyPath_, name, [&] {
            std::optional<std::string> text =
                o.Take(name, fetched) ? platform::TextOf(keyPath_, name, std::move(fetched)) : o.key->ReadText(name);
            return std::move(text).value_or(std::string());
        });
    }
    if (!value.empty()) return value;
    WriteSetting(root_, keyPath_, name, defaultValue);
    return std::string(defaultValue);
}

void ReadSettingNames(RootKey, std::string_view keyPath, std::vector<std::string>& list) {
    list.clear();
    list = NamingTheSetting(keyPath, {}, [&] {
        std::unique_ptr<RegistryKey> key = RegistryKey::OpenRead(keyPath);  // null: no such key
        return key ? key->ValueNames() : std::vector<std::string>();
    });
}

std::string PickText(bool test, std::string_view whenTrue, std::string_view whenFalse) {
    return std::string(test ? whenTrue : whenFalse);
}

}  // namespace rpc
