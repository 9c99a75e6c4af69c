// Drive C on Windows is the real drive "C:\" (or, with TOLVANE_ROOT set, its
// folder C, for tests and trials). The file system itself matches names without
// regard to letter case, so a name never has a second variant here.
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/textcase.h"
#include "platform/win32_text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

namespace platform {
namespace fs = std::filesystem;
using win32::LastError;
using win32::Wide;

namespace {

constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;

std::wstring Env(const wchar_t* name) {
    const DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), n));
    return value;
}

fs::path FileOnDrive(std::string_view windowsName) {
    return DriveFolder() / Wide(detail::FileNamePart(windowsName));
}

bool DeleteEntry(const fs::path& file, std::string_view windowsName) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const std::string what = "Cannot delete \"" + std::string(windowsName) + "\"";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), what);
    if (!DeleteFileW(file.c_str())) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return false;
        throw std::system_error(LastError(error), what);
    }
    return true;
}

// The drive folders this process holds the lock on: a named mutex belongs to a
// thread and would let its own thread take it twice.
std::mutex heldMutex;
std::set<std::wstring> heldFolders;

std::wstring LockName(const fs::path& folder, const wchar_t* space) {
    std::wstring name = space;
    name += L"tolvane-drive-";
    for (wchar_t c : fs::absolute(folder).wstring()) name += c == L'\\' ? L'/' : static_cast<wchar_t>(towlower(c));
    return name;
}

}  // namespace

std::string detail::EntryName(const fs::path& entry) { return win32::Narrow(entry.filename().wstring()); }

fs::path MachineRoot() {
    const std::wstring root = Env(L"TOLVANE_ROOT");
    if (!root.empty()) return root;
    return L"C:\\";
}

fs::path DriveFolder() {
    const std::wstring root = Env(L"TOLVANE_ROOT");
    if (!root.empty()) return fs::path(root) / L"C";
    return L"C:\\";
}

fs::path DrivePath(std::string_view windowsName) {
    detail::RequireDriveRootName(windowsName);
    return FileOnDrive(windowsName);
}

std::optional<fs::path> HostPath(std::string_view name) {
    if (name.find('\0') != std::string_view::npos || name.starts_with("\\\\")) return std::nullopt;
    std::string_view rest;
    if (name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && name[1] == ':') {
        if (name.size() > 2 && name[2] != '\\' && name[2] != '/') return std::nullopt;
        rest = name.substr(2);
    } else if (name.starts_with('\\') || name.starts_with('/')) {
        rest = name.substr(1);
    } else {
        return std::nullopt;  // relative, or another drive
    }
    fs::path path = DriveFolder();
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find_first_of("\\/"), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (part.empty()) continue;
        if (part == "." || part == "..") return std::nullopt;
        path /= Wide(part);
    }
    return path;
}

std::optional<fs::path> FindOnSearchPath(std::string_view name) {
    if (name.empty() || name.find_first_of("\\/:") != std::string_view::npos) return std::nullopt;
    const std::wstring search = Env(L"PATH");
    for (std::size_t at = 0; at <= search.size();) {
        const std::size_t cut = std::min(search.find(L';', at), search.size());
        const fs::path folder = search.substr(at, cut - at);
        at = cut + 1;
        if (folder.empty() || !folder.is_absolute()) continue;
        const fs::path entry = folder / Wide(name);
        std::error_code ec;
        if (fs::is_regular_file(entry, ec)) return entry;
    }
    return std::nullopt;
}

// The file gets the access rules of its folder, as every file made there does.
void CreateOwnerAndGroupFile(const fs::path&) {}

bool DriveFileExists(std::string_view windowsName) {
    // The entry itself: a link (a reparse point) to a file is no file of the drive.
    const DWORD attributes = GetFileAttributesW(DrivePath(windowsName).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool DeleteDriveFile(std::string_view windowsName) { return DeleteEntry(DrivePath(windowsName), windowsName); }

std::vector<fs::path> DriveFileVariants(std::string_view windowsName) {
    std::vector<fs::path> variants;
    const fs::path file = DrivePath(windowsName);
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() != fs::file_type::not_found && !ec) variants.push_back(file);
    return variants;
}

std::size_t DeleteDriveFileVariants(std::string_view windowsName) { return DeleteDriveFile(windowsName) ? 1 : 0; }

// The file system knows no other case of a name.
std::size_t DeleteOtherCaseVariants(std::string_view windowsName) {
    detail::RequireDriveRootName(windowsName);
    return 0;
}

// A named mutex for the folder: the system gives it up when its owner dies,
// however it dies. In the global namespace, so that runs in other sessions (a
// service, another user) see it too; in the session's where that is refused.
// The key names it among the folders this process holds.
struct DriveLock::Hold {
    HANDLE mutex = nullptr;
    std::wstring key;
    ~Hold() {
        if (!mutex) return;
        ReleaseMutex(mutex);
        CloseHandle(mutex);
        std::lock_guard<std::mutex> guard(heldMutex);
        heldFolders.erase(key);
    }
};

DriveLock::DriveLock() : DriveLock(std::chrono::milliseconds(0)) {}

DriveLock::DriveLock(std::chrono::milliseconds wait) {
    const fs::path folder = DriveFolder();
    const std::string what = "Cannot lock the folder of drive C (" + folder.string() + ")";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::system_error(ec, what);
    auto hold = std::make_unique<Hold>();
    hold->key = LockName(folder, L"");
    // Another part of this process holding it lets go only on its own thread, so
    // that wait is spent a few milliseconds at a time, outside the guard.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_lock<std::mutex> guard(heldMutex);
    while (heldFolders.count(hold->key)) {
        guard.unlock();
        if (std::chrono::steady_clock::now() >= deadline) return;
        Sleep(20);
        guard.lock();
    }
    HANDLE mutex = CreateMutexW(nullptr, FALSE, LockName(folder, L"Global\\").c_str());
    if (!mutex && GetLastError() == ERROR_ACCESS_DENIED)
        mutex = CreateMutexW(nullptr, FALSE, LockName(folder, L"Local\\").c_str());
    if (!mutex) throw std::system_error(LastError(), what);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD waited = WaitForSingleObject(mutex, static_cast<DWORD>(std::max<long long>(0, left.count())));
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return;
    }
    hold->mutex = mutex;
    heldFolders.insert(hold->key);
    guard.unlock();
    hold_ = std::move(hold);
}

DriveLock::~DriveLock() = default;

std::optional<DriveFileIdentity> IdentityOfDriveFile(std::string_view windowsName) {
    const fs::path file = DrivePath(windowsName);
    const std::string what = "Cannot look at \"" + std::string(windowsName) + "\"";
    // Attributes only, shared with every other use, the link itself if it is one.
    HANDLE handle = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
        throw std::system_error(LastError(error), what);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(handle, &info);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    if (!ok) throw std::system_error(LastError(error), what);
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return std::nullopt;
    auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    const FILETIME& written = info.ftLastWriteTime;
    return DriveFileIdentity{info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
                             static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow)),
                             static_cast<std::int64_t>(join(written.dwHighDateTime, written.dwLowDateTime))};
}

AtomicDriveFile::AtomicDriveFile(std::string_view windowsName)
    : name_(windowsName), target_(DrivePath(windowsName)) {
    buffer_.reset(new char[kWriteBuffer]);
    capacity_ = kWriteBuffer;
    std::error_code ec;
    fs::create_directories(target_.parent_path(), ec);
    if (ec) throw std::system_error(ec, "Cannot write \"" + name_ + "\"");
    static const char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::random_device seed;
    std::mt19937 random(seed() ^ GetCurrentProcessId() ^ GetTickCount());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring suffix = L".";
        for (int i = 0; i < 6; ++i) suffix += static_cast<wchar_t>(kLetters[random() % 62]);
        const fs::path temp = target_.parent_path() / (L"." + target_.filename().wstring() + suffix);
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            fd_ = reinterpret_cast<std::intptr_t>(file);
            temp_ = temp;
            return;
        }
        if (GetLastError() != ERROR_FILE_EXISTS) break;
    }
    Fail("write", static_cast<int>(GetLastError()));
}

AtomicDriveFile::~AtomicDriveFile() {
    if (fd_ != -1) CloseHandle(reinterpret_cast<HANDLE>(fd_));
    if (!committed_ && !temp_.empty()) DeleteFileW(temp_.c_str());
}

void AtomicDriveFile::Fail(const char* action, int error) {
    throw std::system_error(LastError(static_cast<DWORD>(error)), std::string("Cannot ") + action + " \"" + name_ + "\"");
}

void AtomicDriveFile::Flush() {
    const char* p = buffer_.get();
    std::size_t left = used_;
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, std::size_t{1} << 30));
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(fd_), p, chunk, &written, nullptr))
            Fail("write", static_cast<int>(GetLastError()));
        p += written;
        left -= written;
    }
    used_ = 0;
}

fs::path AtomicDriveFile::Commit() {
    Flush();
    HANDLE file = reinterpret_cast<HANDLE>(fd_);
    if (!FlushFileBuffers(file)) Fail("write", static_cast<int>(GetLastError()));
    fd_ = -1;
    if (!CloseHandle(file)) Fail("write", static_cast<int>(GetLastError()));
    if (!MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        // The system says only "access denied" for a folder in the way; say what is there.
        const DWORD attributes = GetFileAttributesW(target_.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw std::system_error(std::make_error_code(std::errc::is_a_directory), "Cannot write \"" + name_ + "\"");
        Fail("write", static_cast<int>(error));
    }
    committed_ = true;
    return target_;
}

}  // namespace platform
