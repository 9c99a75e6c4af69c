// What every side of the settings store shares: its errors and the form of a key path.
#include "platform/settings.h"

namespace platform {

// Supplies the registry parts that run no SQL themselves: the store error's message, text and
// batch reading built on what ReadValue returns, and a check of a key path's form that looks
// nothing up.
RegistryStoreError::RegistryStoreError(std::filesystem::path store, bool writing, std::string reason)
    : RegistryError("the settings store " + store.string() + " cannot be " + (writing ? "written" : "read") + ": " +
                    reason),
      store_(std::move(store)),
      reason_(std::move(reason)) {}

std::vector<std::optional<RegistryValue>> RegistryKey::ReadValues(const std::vector<std::string_view>& names) {
    std::vector<std::optional<RegistryValue>> values;
    values.reserve(names.size());
    // Results line up with `names` by index, repeats included; a throw from one read loses the
    // whole batch.
    for (std::string_view name : names) values.push_back(ReadValue(name));
    return values;
}

std::optional<std::string> TextOf(std::string_view keyPath, std::string_view name, std::optional<RegistryValue> value) {
    if (!value) return std::nullopt;
    // Expandable text passes too, and its data is returned unexpanded.
    if (value->kind != ValueKind::Text && value->kind != ValueKind::ExpandText)
        throw RegistryError("The value '" + std::string(name) + "' of key '" + std::string(keyPath) +
                            "' is not a text value");
    return std::move(value->data);
}

bool IsValidKeyPath(std::string_view keyPath) {
    // Must come first: front() and back() are undefined on an empty view.
    if (keyPath.empty()) return true;
    return keyPath.front() != '\\' && keyPath.back() != '\\' && keyPath.find("\\\\") == std::string_view::npos;
}

}  // namespace platform
