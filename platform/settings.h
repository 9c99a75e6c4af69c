// The registry under HKEY_LOCAL_MACHINE, kept in an SQLite database at
// $TOLVANE_ROOT/registry.db.
//
// The registry's model: key paths ("Software\Tolvane\Kavro", backslash-separated,
// no leading backslash) and value names are compared without regard to letter
// case and keep the case of their first writing; value names are enumerated in
// the order they were created; values are text (REG_SZ, REG_EXPAND_SZ) or another
// kind whose text reading fails as on Windows. Every write is one transaction, and
// two programs may use the store at once; a reader never waits for a writer.
//
// A key that does not exist and a store that cannot be read are told apart: the
// first opens nothing, the second throws RegistryStoreError. A missing store file
// (or an empty one) holds no keys; a store that is damaged, not a database, not a
// file, or busy past the wait is one that cannot be read.
//
// Every reading sees the store as it is at that moment. What is kept between
// readings is how to read it, never what it holds.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// MachineRoot() / "registry.db".
std::filesystem::path RegistryStorePath();

// False for a key path with an empty part (a leading, doubled or trailing
// backslash); such a path opens nothing. "" is HKEY_LOCAL_MACHINE itself.
bool IsValidKeyPath(std::string_view keyPath);

enum class ValueKind { Text, ExpandText, Number, Binary };

// The registry layer's error: a refusal while reading or writing a key that did
// open, or a text reading of a value that is not text.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store itself cannot be read or written: its file is damaged, is no SQLite
// database or no file at all, cannot be opened or created, or another program has
// kept it busy past the wait. Never to be taken for a key or value that is absent.
class RegistryStoreError : public RegistryError {
public:
    RegistryStoreError(std::filesystem::path store, bool writing, std::string reason);

    const std::filesystem::path& store() const { return store_; }
    // Why, in plain words ("file is not a database").
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path store_;
    std::string reason_;
};

struct RegistryValue {
    ValueKind kind = ValueKind::Text;
    std::string data;
};

class RegistryKey {
public:
    virtual ~RegistryKey() = default;

    // Opens a key for reading only; nullptr when it does not exist (or the path is
    // not valid). Throws RegistryStoreError when the store cannot be read.
    static std::unique_ptr<RegistryKey> OpenRead(std::string_view keyPath);
    // Opens a key with full access, creating it and every missing key on its path;
    // nullptr only for a path that is not valid. Throws RegistryStoreError when the
    // store can be neither opened nor created for writing.
    static std::unique_ptr<RegistryKey> OpenWrite(std::string_view keyPath);

    // The value's text; std::nullopt when the value does not exist.
    // Throws RegistryError when it exists but is not a text value, and
    // RegistryStoreError when the store fails under the read.
    virtual std::optional<std::string> ReadText(std::string_view name) = 0;
    virtual std::optional<RegistryValue> ReadValue(std::string_view name) = 0;
    // The values of several names, each as ReadValue gives it, read together
    // where the store can (one read of it for all).
    virtual std::vector<std::optional<RegistryValue>> ReadValues(const std::vector<std::string_view>& names);
    // Writes a value (REG_SZ unless told otherwise). Throws RegistryError on refusal.
    virtual void WriteValue(std::string_view name, const RegistryValue& value) = 0;
    void WriteText(std::string_view name, std::string_view text) {
        WriteValue(name, RegistryValue{ValueKind::Text, std::string(text)});
    }
    // Deletes a value; false when it did not exist.
    virtual bool DeleteValue(std::string_view name) = 0;
    // Value names in creation order; subkeys are not listed.
    virtual std::vector<std::string> ValueNames() = 0;
};

// A value read from `keyPath` as text, as ReadText gives it: std::nullopt for no
// value; throws RegistryError when the value is not a text value.
std::optional<std::string> TextOf(std::string_view keyPath, std::string_view name, std::optional<RegistryValue> value);

namespace testing {
// Opens the store for writing as if its file were read-only, so that tests can
// see a write dropped even when they run as root (who may write any file).
void ForceReadOnlyStore(bool readOnly);
// How long a call waits for a store that another program keeps busy (5 s unless
// set); tests shorten it so that a held store fails at once, and give
// milliseconds::max() to wait for as long as the other program writes.
void SetStoreBusyTimeout(std::chrono::milliseconds wait);
// The store on SQLite only. A connection kept for reading is used again once its
// store has been left unchanged this long (50 ms unless set): the times of a file
// change in ticks, so a change within the tick of the one before can leave the
// same marks. Tests set 0 to see the kept connection used at once.
void SetStoreSettleTime(std::chrono::milliseconds settle);
// How many connections for reading have been opened so far in this process.
int StoreReadOpenings();
}  // namespace testing

}  // namespace platform
