// The settings store on Windows: the registry itself, under HKEY_LOCAL_MACHINE.
// Names and texts are the workstation's 8-bit texts (Windows-1252), wide in the
// registry. A key that does not exist opens nothing; any other refusal to open
// one is the store that cannot be read, never an absent key.
#include "platform/settings.h"
#include "platform/win32_text.h"

#include <atomic>
#include <cstring>

namespace platform {
namespace fs = std::filesystem;
using win32::Narrow;
using win32::Wide;

namespace {

// Read only by OpenWrite, so a key that is already open for writing keeps working after the switch
// is set.
std::atomic<bool> forceReadOnly{false};

// Registry functions return their error code instead of setting the thread's last error, so the
// text is made from the returned status.
std::string Reason(LSTATUS status) { return win32::LastError(static_cast<DWORD>(status)).message(); }

// For a refusal to open a key: the whole store counts as failed (RegistryStoreError). A refusal on
// a single value goes through Win32Key::Refused and throws RegistryError instead.
[[noreturn]] void StoreFails(bool writing, LSTATUS status) {
    throw RegistryStoreError(RegistryStorePath(), writing, Reason(status));
}

// Types without a kind of their own, such as REG_MULTI_SZ or REG_QWORD, come out as Binary with
// their raw bytes.
ValueKind KindOf(DWORD type) {
    switch (type) {
    case REG_SZ: return ValueKind::Text;
    case REG_EXPAND_SZ: return ValueKind::ExpandText;
    case REG_DWORD: return ValueKind::Number;
    default: return ValueKind::Binary;
    }
}

// Owns the open handle from construction and closes it when destroyed. The path serves the error
// texts and TextOf; registry calls use only the handle.
class Win32Key final : public RegistryKey {
public:
    Win32Key(HKEY key, std::string path, bool writing) : key_(key), path_(std::move(path)), writing_(writing) {}
    ~Win32Key() override { RegCloseKey(key_); }

    std::optional<std::string> ReadText(std::string_view name) override {
        return TextOf(path_, name, ReadValue(name));
    }

    std::optional<RegistryValue> ReadValue(std::string_view name) override {
        const std::wstring wideName = Wide(name);
        std::string bytes;
        DWORD type = 0;
        // The first pass offers no room and learns the size; the next one reads. The text "AB"
        // takes 6 bytes with its zero: pass one reports size 6, pass two fills the buffer. A value
        // that grows in between just causes another round, and an empty value ends the loop at
        // once.
        for (;;) {
            DWORD size = static_cast<DWORD>(bytes.size());
            const LSTATUS status = RegQueryValueExW(key_, wideName.c_str(), nullptr, &type,
                                                    reinterpret_cast<BYTE*>(bytes.data()), &size);
            if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
            if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && bytes.empty() && size > 0)) {
                bytes.resize(size);
                continue;
            }
            if (status != ERROR_SUCCESS) Refused("read", name, status);
            // The value may have become shorter since its size was asked, so the buffer is cut to
            // what was really read.
            bytes.resize(size);
            break;
        }
        RegistryValue value{KindOf(type), {}};
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The division drops an odd last byte: 7 bytes give 3 characters. The bytes are copied
            // because a char buffer need not be aligned for wchar_t. The registry does not
            // guarantee a terminating zero, so the text may end with none, one or several.
            std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
            std::memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
            while (!text.empty() && text.back() == L'\0') text.pop_back();  // the terminating zero
            value.data = Narrow(text);
        } else {
            value.data = std::move(bytes);
        }
        return value;
    }

    void WriteValue(std::string_view name, const RegistryValue& value) override {
        RequireWritable();
        LSTATUS status;
        const std::wstring wideName = Wide(name);
        if (value.kind == ValueKind::Text || value.kind == ValueKind::ExpandText) {
            const std::wstring text = Wide(value.data);
            // The size is in bytes and must count the terminating zero: "AB" is stored as (2 + 1)
            // * 2 = 6 bytes.
            status = RegSetValueExW(key_, wideName.c_str(), 0, value.kind == ValueKind::Text ? REG_SZ : REG_EXPAND_SZ,
                                    reinterpret_cast<const BYTE*>(text.c_str()),
                                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        } else {
            // REG_DWORD holds exactly 4 bytes, so a Number of any other length is stored as
            // REG_BINARY and reads back as Binary.
            const DWORD type = value.kind == ValueKind::Number && value.data.size() == 4 ? REG_DWORD : REG_BINARY;
            status = RegSetValueExW(key_, wideName.c_str(), 0, type,
                                    reinterpret_cast<const BYTE*>(value.data.data()),
                                    static_cast<DWORD>(value.data.size()));
        }
        if (status != ERROR_SUCCESS) Refused("write", name, status);
    }

    bool DeleteValue(std::string_view name) override {
        RequireWritable();
        const LSTATUS status = RegDeleteValueW(key_, Wide(name).c_str());
        // An absent value is an answer, not an error; every other failure throws.
        if (status == ERROR_FILE_NOT_FOUND) return false;
        if (status != ERROR_SUCCESS) Refused("delete", name, status);
        return true;
    }

    // In the registry's enumeration order, index 0 upwards.
    std::vector<std::string> ValueNames() override {
        std::vector<std::string> names;
        DWORD longest = 0;
        LSTATUS status = RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &longest, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) Refused("list", "", status);
        // The reported length is in characters and leaves out the terminating zero, which
        // RegEnumValueW needs room for: a longest name of 5 takes a buffer of 6.
        std::wstring name(longest + 1, L'\0');
        for (DWORD index = 0;; ++index) {
            // Goes in as the buffer's room and comes back as the name's length without the zero,
            // so it must be set again for each name.
            DWORD size = static_cast<DWORD>(name.size());
            status = RegEnumValueW(key_, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status == ERROR_MORE_DATA) {  // a value added since the key was asked
                name.resize(name.size() * 2 + 256);
                // Undoes the loop's increment so that the same index is asked again with the
                // larger buffer. At index 0 the unsigned value wraps round and the increment
                // brings it back to 0.
                --index;
                continue;
            }
            if (status != ERROR_SUCCESS) Refused("list", "", status);
            names.push_back(Narrow(std::wstring_view(name.data(), size)));
        }
        return names;
    }

private:
    // Called before any registry call in the changing methods, so a key from OpenRead is refused
    // here with a plain message.
    void RequireWritable() const {
        if (!writing_) throw RegistryError("The key '" + path_ + "' is open for reading only");
    }
    [[noreturn]] void Refused(const char* action, std::string_view name, LSTATUS status) const {
        throw RegistryError("Cannot " + std::string(action) + " the value '" + std::string(name) + "' of key '" +
                            path_ + "': " + Reason(status));
    }

    HKEY key_;
    std::string path_;
    bool writing_;
};

}  // namespace

fs::path RegistryStorePath() { return L"HKEY_LOCAL_MACHINE"; }

// Null means an invalid path or an absent key; any other failure throws, so callers can tell a
// missing key from an unreadable store.
std::unique_ptr<RegistryKey> RegistryKey::OpenRead(std::string_view keyPath) {
    if (!IsValidKeyPath(keyPath)) return nullptr;
    HKEY key = nullptr;
    const LSTATUS status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(keyPath).c_str(), 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return nullptr;
    if (status != ERROR_SUCCESS) StoreFails(false, status);
    return std::make_unique<Win32Key>(key, std::string(keyPath), false);
}

// Creates the key and any missing parents, so null here means only an invalid path. That check
// comes first: an invalid path gives null even while the store is forced read-only.
std::unique_ptr<RegistryKey> RegistryKey::OpenWrite(std::string_view keyPath) {
    if (!IsValidKeyPath(keyPath)) return nullptr;
    if (forceReadOnly) throw RegistryStoreError(RegistryStorePath(), true, "it is read-only");
    HKEY key = nullptr;
    const LSTATUS status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, Wide(keyPath).c_str(), 0, nullptr,
                                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) StoreFails(true, status);
    return std::make_unique<Win32Key>(key, std::string(keyPath), true);
}

namespace testing {

void ForceReadOnlyStore(bool readOnly) { forceReadOnly = readOnly; }

// The registry makes no program wait for another.
void SetStoreBusyTimeout(std::chrono::milliseconds) {}

}  // namespace testing

}  // namespace platform
