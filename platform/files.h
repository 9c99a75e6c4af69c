// Drive C of the programs, on a folder of the machine root.
//
// "C:\NAME" is $TOLVANE_ROOT/C/NAME ($TOLVANE_ROOT defaults to /var/lib/tolvane).
// The programs' files live in the root folder of drive C; only a folder setting
// names places below it (HostPath). Names are matched without regard to letter
// case, as on Windows: an existing file is found under any case, a new file is
// created with the case the program used.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// $TOLVANE_ROOT, or /var/lib/tolvane when it is unset or empty.
std::filesystem::path MachineRoot();
// MachineRoot() / "C".
std::filesystem::path DriveFolder();

// True for "C:\" (or "c:\") followed by a plain file name: not empty, not "." or
// "..", holding no "\", "/", ":" or NUL. Anything else would reach outside the
// drive's root folder and is never mapped.
bool IsDriveRootName(std::string_view windowsName);

// The host path of a drive-root name: the existing entry of the drive folder whose
// name matches regardless of case, else the name as given.
// Throws std::invalid_argument when !IsDriveRootName(windowsName).
std::filesystem::path DrivePath(std::string_view windowsName);

// The host path of a file or folder as a setting names it, folders joined by "\":
// "C:\DIR\FILE" (or "\DIR\FILE", the root of the one drive) under the drive
// folder, or an absolute host path ("/opt/kavro\pendix.hlp"). Each part is the
// existing entry whose name matches regardless of case, else the part as given.
// Nothing for a relative name, another drive, a network name, or a "." or ".."
// part of a drive name, which would name something outside the drive folder.
std::optional<std::filesystem::path> HostPath(std::string_view name);

// Whether the named file exists as a plain file in the drive folder: a link (to
// whatever it points), a folder, a FIFO or a device is not one.
bool DriveFileExists(std::string_view windowsName);

// A bare program name looked up on the program search path (PATH), each entry an
// absolute folder (empty and relative entries, the current folder among them, are
// skipped), the name matched regardless of letter case; the first executable
// regular file found.
std::optional<std::filesystem::path> FindOnSearchPath(std::string_view name);

// Deletes the named file; false when it did not exist. Throws std::system_error
// when it exists and cannot be deleted.
bool DeleteDriveFile(std::string_view windowsName);

// Creates an empty `file` where nothing is at its name, readable and writable by
// its owner and readable by its group only (less what the umask takes away): a
// store of the site's (the settings, the stand-in's record), which would otherwise
// get the mode of whoever makes it first, world-readable with the usual umask. Its
// database files beside it take its mode. An entry already there (a link among
// them) is left as it is; a failure is left for the store's own opening to report.
void CreateOwnerAndGroupFile(const std::filesystem::path& file);

// Whether two drive-root names name the same file: their names are equal
// regardless of letter case. False when either is no drive-root name.
bool SameDriveFile(std::string_view a, std::string_view b);

// Every entry of the drive folder whose name matches regardless of case, sorted.
// The workstation's own file system holds one at most; the folder here may hold
// several ("invcrc.dat" beside "INVCRC.DAT"), and then no one of them is the file.
// A folder that is missing holds none; one that cannot be read (a user outside
// its group) throws std::system_error, since its files may well be there.
std::vector<std::filesystem::path> DriveFileVariants(std::string_view windowsName);

// Deletes every entry that matches the name regardless of case; the number
// deleted. Throws std::system_error, naming the entry, as DeleteDriveFile does.
std::size_t DeleteDriveFileVariants(std::string_view windowsName);
// The same, but an entry spelt exactly as the name stays (for a file about to be
// replaced under that name).
std::size_t DeleteOtherCaseVariants(std::string_view windowsName);

// Removes the temporaries of AtomicDriveFile that a program killed mid-write left
// in the drive folder, for the targets whose file names `ours` accepts; the number
// removed. Call it only while holding the DriveLock, so that no live temporary of
// another run goes.
std::size_t RemoveLeftoverTemporaries(const std::function<bool(std::string_view fileName)>& ours);

// An exclusive lock on the drive folder itself (no lock file), held while the
// object lives by a program that writes or deletes there (krtcrc, the upload
// utility); the system releases it when the program dies, however it dies.
class DriveLock {
public:
    // Takes the lock without waiting: Held() is false when another holds it. The
    // folder is made when missing. Throws std::system_error when it cannot be.
    DriveLock();
    // Waits up to `wait` for another holder to let go; Held() is false when it did not.
    explicit DriveLock(std::chrono::milliseconds wait);
    ~DriveLock();
    DriveLock(const DriveLock&) = delete;
    DriveLock& operator=(const DriveLock&) = delete;

    bool Held() const { return hold_ != nullptr; }

private:
    struct Hold;  // what each platform holds while the lock is taken
    std::unique_ptr<Hold> hold_;
};

// How long a program waits for drive C while another holds it: far longer than
// krtcrc or the upload utility holds it for any invoice.
inline constexpr std::chrono::seconds kDriveLockWait{60};

// What tells one file from another that later takes its name: the file itself
// (device and inode, or volume and file ID), its size and its last-write time.
struct DriveFileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t written = 0;  // in the system's own unit
    bool operator==(const DriveFileIdentity&) const = default;
};

// The identity of the regular file the drive-root name now stands for (a link is
// not followed); nothing when there is none. Throws std::system_error when the
// folder or the file cannot be looked at.
std::optional<DriveFileIdentity> IdentityOfDriveFile(std::string_view windowsName);

// Writes a drive file completely or not at all: the bytes go to a temporary file
// in the drive folder (created when missing), which replaces the target only on
// Commit, after it has been flushed to disk. A crash or a full disk leaves the old
// file (or none), never a half-written one; an uncommitted file is removed.
// Every failure throws std::system_error whose message names the drive file.
class AtomicDriveFile {
public:
    explicit AtomicDriveFile(std::string_view windowsName);
    ~AtomicDriveFile();
    AtomicDriveFile(const AtomicDriveFile&) = delete;
    AtomicDriveFile& operator=(const AtomicDriveFile&) = delete;

    void Write(std::string_view bytes);
    // Room for `size` bytes at the end of the file, to be filled before the next call.
    char* Append(std::size_t size);
    // Flushes, syncs and renames over the target; returns the target's host path.
    std::filesystem::path Commit();

private:
    void Flush();
    [[noreturn]] void Fail(const char* action, int error);

    std::string name_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::intptr_t fd_ = -1;  // a descriptor (POSIX) or a HANDLE (Windows)
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    bool committed_ = false;
};

// The whole of `bytes` as the named drive file, through AtomicDriveFile.
void WriteDriveFile(std::string_view windowsName, std::string_view bytes);

// Runs `work`, which reads a drive file through code that names host paths, and
// names the file by its drive name instead in a system error it lets out: the user
// knows "C:\INVOICE.DAT", not the folder that stands for drive C.
template <typename Work>
auto ReadingDriveFile(std::string_view windowsName, const char* action, Work&& work) {
    try {
        return work();
    } catch (const std::system_error& e) {
        throw std::system_error(e.code(), std::string(action) + " \"" + std::string(windowsName) + "\"");
    }
}

}  // namespace platform
