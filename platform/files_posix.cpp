/*
 * Maps the names of drive C onto a folder of a file system that may tell letter cases apart, and
 * deletes, locks and replaces files there. A drive-root name is checked, matched against the
 * folder's entries by EntryIgnoringCase, and the resulting host path goes to the POSIX calls.
 * Nothing is cached: TOLVANE_ROOT and the folder are read again at each lookup, so a path reflects
 * the folder at that moment. The deleting and writing functions do not take the DriveLock
 * themselves; a caller that needs exclusion holds one around them.
 */
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/textcase.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteBuffer = std::size_t{1} << 20;


// The entry of `folder` named `part`: the exact name wins, else the first entry
// that differs only in case, else the name as given (for one to be created).
fs::path EntryIgnoringCase(const fs::path& folder, std::string_view part) {
    std::error_code ec;
    // symlink_status looks at the entry itself, so a link whose target is gone still counts as
    // existing. This test also spares the scan of the folder when the case is already right.
    if (fs::symlink_status(folder / std::string(part), ec).type() != fs::file_type::not_found && !ec)
        return folder / std::string(part);
    // A folder that cannot be read ends the loop at once, and the name as given is returned; the
    // caller's own system call then meets the error.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().string();
        if (SameText(entry, part)) return it->path();
    }
    return folder / std::string(part);
}

// Deletes one entry of the drive folder, named `windowsName` in errors.
bool DeleteEntry(const fs::path& file, std::string_view windowsName) {
    std::error_code ec;
    auto status = fs::symlink_status(file, ec);
    // Tested before ec, because a library may set ec for a missing entry too, and a missing file
    // is an answer here, not a failure.
    if (status.type() == fs::file_type::not_found) return false;
    const std::string what = "Cannot delete \"" + std::string(windowsName) + "\"";
    if (ec) throw std::system_error(ec, what);
    if (status.type() == fs::file_type::directory)
        throw std::system_error(std::make_error_code(std::errc::is_a_directory), what);
    if (::unlink(file.c_str()) != 0) {
        // Another process may have deleted the entry since the status was read; the result is the
        // same as if it had not been there.
        if (errno == ENOENT) return false;
        throw std::system_error(errno, std::generic_category(), what);
    }
    return true;
}

}  // namespace

std::string detail::EntryName(const fs::path& entry) { return entry.filename().string(); }

fs::path MachineRoot() {
    const char* root = std::getenv("TOLVANE_ROOT");
    if (!root || !*root) return "/var/lib/tolvane";
    return root;
}

fs::path DriveFolder() { return MachineRoot() / "C"; }

fs::path DrivePath(std::string_view windowsName) {
    detail::RequireDriveRootName(windowsName);
    return EntryIgnoringCase(DriveFolder(), detail::FileNamePart(windowsName));
}

// Picks a starting folder from the prefix, then walks the remaining parts one at a time, so each
// folder on the way is matched regardless of case. "C:\DIR\FILE" starts at the drive folder with
// the parts DIR and FILE; "C:" alone gives the drive folder itself. The parts need not exist.
std::optional<fs::path> HostPath(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    const bool driveLetter = name.size() >= 2 && (name[0] == 'C' || name[0] == 'c') && name[1] == ':';
    fs::path path;
    std::string_view rest;
    bool onDrive = true;
    if (driveLetter) {
        // "C:NAME" is relative to the drive's current folder, which we do not keep.
        if (name.size() > 2 && name[2] != '\\' && name[2] != '/') return std::nullopt;
        path = DriveFolder();
        // What is left still begins with its separator; the loop skips the empty part this makes,
        // as it does for doubled separators.
        rest = name.substr(2);
    } else if (name.starts_with("\\\\")) {
        return std::nullopt;  // a network name
    } else if (name.starts_with('\\')) {
        path = DriveFolder();
        rest = name.substr(1);
    } else if (name.starts_with('/')) {
        path = "/";
        rest = name.substr(1);
        onDrive = false;
    } else {
        return std::nullopt;
    }
    while (!rest.empty()) {
        // Without a further separator, find_first_of gives npos and min turns that into the
        // length, so the last part is taken whole and the loop ends.
        const std::size_t end = std::min(rest.find_first_of("\\/"), rest.size());
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (part.empty()) continue;
        // Only names on the drive are held to this; an absolute host path may contain "." and
        // "..".
        if (onDrive && (part == "." || part == "..")) return std::nullopt;
        path = EntryIgnoringCase(path, part);
    }
    return path;
}

std::optional<fs::path> FindOnSearchPath(std::string_view name) {
    if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) return std::nullopt;
    const char* search = std::getenv("PATH");
    if (!search) return std::nullopt;
    for (std::string_view folders = search;;) {
        const std::size_t cut = folders.find(':');
        const std::string_view folder = folders.substr(0, cut);
        if (!folder.empty() && folder.front() == '/') {
            // Only one entry per folder is tried: if the exact spelling exists but is not an
            // executable regular file, the search goes on to the next folder, not to another case
            // of the name.
            const fs::path entry = EntryIgnoringCase(std::string(folder), name);
            std::error_code ec;
            if (fs::is_regular_file(entry, ec) && ::access(entry.c_str(), X_OK) == 0) return entry;
        }
        if (cut == std::string_view::npos) break;
        folders.remove_prefix(cut + 1);
    }
    return std::nullopt;
}

void CreateOwnerAndGroupFile(const fs::path& file) {
    // O_EXCL makes the open fail when anything is at the name, a link included, so an existing
    // store keeps its content and mode.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0640);
    if (fd >= 0) ::close(fd);
}

bool DriveFileExists(std::string_view windowsName) {
    // The entry itself: a link to a file is no file of the drive.
    struct stat st {};
    return ::lstat(DrivePath(windowsName).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteDriveFile(std::string_view windowsName) { return DeleteEntry(DrivePath(windowsName), windowsName); }

std::vector<fs::path> DriveFileVariants(std::string_view windowsName) {
    detail::RequireDriveRootName(windowsName);
    const std::string_view name = detail::FileNamePart(windowsName);
    std::vector<fs::path> variants;
    const fs::path folder = DriveFolder();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (SameText(it->path().filename().string(), name)) variants.push_back(it->path());
    // An error during the listing also ends the loop, so it must be told apart from a normal end
    // here; otherwise a partial list would pass for the whole.
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw std::system_error(ec, "Cannot read the folder of drive C (" + folder.string() + ")");
    // Folder order is unspecified; sorting gives callers the same order on each run.
    std::sort(variants.begin(), variants.end());
    return variants;
}

namespace {

// Works on the list taken beforehand. For "C:\INVCRC.DAT" with "INVCRC.DAT" and "invcrc.dat"
// present, keepExact deletes only the second and returns 1. A throw part way leaves the earlier
// entries deleted.
std::size_t DeleteVariants(std::string_view windowsName, bool keepExact) {
    std::size_t deleted = 0;
    for (const fs::path& variant : DriveFileVariants(windowsName)) {
        const std::string name = variant.filename().string();
        if (keepExact && name == detail::FileNamePart(windowsName)) continue;
        // Errors name the entry in its own spelling, not in the one the caller passed.
        deleted += DeleteEntry(variant, "C:\\" + name) ? 1 : 0;
    }
    return deleted;
}

}  // namespace

std::size_t DeleteDriveFileVariants(std::string_view windowsName) { return DeleteVariants(windowsName, false); }

std::size_t DeleteOtherCaseVariants(std::string_view windowsName) { return DeleteVariants(windowsName, true); }

// The folder's descriptor, locked with flock: closing it lets go.
struct DriveLock::Hold {
    int fd = -1;
    ~Hold() {
        if (fd >= 0) ::close(fd);
    }
};

DriveLock::DriveLock() : DriveLock(std::chrono::milliseconds(0)) {}

// The lock belongs to the opened descriptor, so a second DriveLock in the same process competes
// with the first like any other holder. A wait of 0 still makes one attempt.
DriveLock::DriveLock(std::chrono::milliseconds wait) {
    const fs::path folder = DriveFolder();
    const std::string what = "Cannot lock the folder of drive C (" + folder.string() + ")";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::system_error(ec, what);
    auto hold = std::make_unique<Hold>();
    hold->fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (hold->fd < 0) throw std::system_error(errno, std::generic_category(), what);
    // flock has no time limit of its own: try again every few milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(hold->fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) {
            // hold_ is still null, so Held() reports false, and the local hold closes the
            // descriptor on return.
            if (std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // Saved first, since building the exception's arguments could change errno.
        const int error = errno;
        throw std::system_error(error, std::generic_category(), what);
    }
    hold_ = std::move(hold);
}

// Defined here, where Hold is complete, because unique_ptr needs the full type to delete it.
DriveLock::~DriveLock() = default;

std::optional<DriveFileIdentity> IdentityOfDriveFile(std::string_view windowsName) {
    const fs::path file = DrivePath(windowsName);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw std::system_error(errno, std::generic_category(), "Cannot look at \"" + std::string(windowsName) + "\"");
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    // The time is joined into nanoseconds: 2 s and 5 ns become 2000000005. A file replaced through
    // a rename normally differs in its inode even when size and time agree.
    return DriveFileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                             static_cast<std::int64_t>(st.st_size),
                             static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

AtomicDriveFile::AtomicDriveFile(std::string_view windowsName)
    : name_(windowsName), target_(DrivePath(windowsName)) {
    // Before the temporary exists: a throw from here on would leave it behind.
    buffer_.reset(new char[kWriteBuffer]);
    capacity_ = kWriteBuffer;
    std::error_code ec;
    fs::create_directories(target_.parent_path(), ec);
    if (ec) Fail("write", ec.value());
    // The temporary lies beside the target because rename cannot cross file systems. Its name must
    // keep the shape TemporaryTarget recognizes, or leftovers would not be found. If "invoice.dat"
    // exists when "INVOICE.DAT" is asked for, target_ is the existing entry, and its spelling is
    // kept.
    std::string pattern = (target_.parent_path() / ("." + target_.filename().string() + ".XXXXXX")).string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("write", errno);
    // mkostemp has put the real characters into pattern; temp_ is set only now, so it names a file
    // that was really created.
    temp_ = pattern;
    // mkstemp makes the file private; give it the mode a plain new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

AtomicDriveFile::~AtomicDriveFile() {
    if (fd_ >= 0) ::close(fd_);
    // Covers both a failed Commit and an object dropped without one; after a successful Commit the
    // temporary's name is gone already.
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicDriveFile::Fail(const char* action, int error) {
    throw std::system_error(error, std::generic_category(),
                            std::string("Cannot ") + action + " \"" + name_ + "\"");
}

void AtomicDriveFile::Flush() {
    const char* p = buffer_.get();
    std::size_t left = used_;
    while (left > 0) {
        // write may take fewer bytes than asked, so the pointer and the count advance by what was
        // taken: of 100 bytes with 60 written, the next round sends 40.
        ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("write", errno);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Reached only when everything is written; Append relies on this to start again at the front
    // of the buffer.
    used_ = 0;
}

fs::path AtomicDriveFile::Commit() {
    Flush();
    // The content must be on disk before the rename, or a crash could leave the target's name on
    // incomplete data.
    if (::fsync(fd_) != 0) Fail("write", errno);
    int fd = fd_;
    // Cleared before close, so that the destructor does not close the same number again if close
    // reports an error; by then it might belong to another file.
    fd_ = -1;
    if (::close(fd) != 0) Fail("write", errno);
    if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("write", errno);
    // Set only after the rename: on an earlier failure the destructor still removes the temporary,
    // and the old target is untouched.
    committed_ = true;
    // Make the rename itself durable; a failure here loses nothing already renamed.
    int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return target_;
}

}  // namespace platform
