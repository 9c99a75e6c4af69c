// What every side of the settings store shares: its errors and the form of a key path.
#include "platform/settings.h"

namespace platform {

RegistryStoreError::RegistryStoreError(std::filesystem::path store, bool writing, std::string reason)
    : RegistryError("the settings store " + store.string() + " cannot be " + (writing ? "written" : "read") + ": " +
                    reason),
      store_(std::move(store)),
      reason_(std::move(reason)) {}

bool IsValidKeyPath(std::string_view keyPath) {
    if (keyPath.empty()) return true;
    return keyPath.front() != '\\' && keyPath.back() != '\\' && keyPath.find("\\\\") == std::string_view::npos;
}

}  // namespace platform
