// The rules of drive C's names, the same on every platform.
#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/textcase.h"

#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace fs = std::filesystem;
using detail::FileNamePart;

bool IsDriveRootName(std::string_view windowsName) {
    // Three characters of "C:\" and at least one of a name; this also keeps the indexing below in
    // range.
    if (windowsName.size() < 4) return false;
    if ((windowsName[0] != 'C' && windowsName[0] != 'c') || windowsName[1] != ':' ||
        windowsName[2] != '\\')
        return false;
    std::string_view name = FileNamePart(windowsName);
    if (name == "." || name == "..") return false;
    // The explicit length 4 brings the NUL into the set; without it the literal would end before
    // it. "C:\DIR\X" fails here on its second backslash.
    return name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

void detail::RequireDriveRootName(std::string_view windowsName) {
    if (!IsDriveRootName(windowsName))
        throw std::invalid_argument("not a file in the root of drive C: " + std::string(windowsName));
}

bool SameDriveFile(std::string_view a, std::string_view b) {
    // Both checks run before FileNamePart, whose substr(3) throws on a text shorter than three
    // characters.
    return IsDriveRootName(a) && IsDriveRootName(b) && SameText(FileNamePart(a), FileNamePart(b));
}

void WriteDriveFile(std::string_view windowsName, std::string_view bytes) {
    AtomicDriveFile file(windowsName);
    file.Write(bytes);
    file.Commit();
}

char* AtomicDriveFile::Append(std::size_t size) {
    // The buffer is flushed before it can be replaced, so no pending bytes are lost. With 10 bytes
    // free, a request for 11 writes out what is there and starts again at offset 0. The pointer
    // returned stays good only until the next Append, Write or Commit.
    if (used_ + size > capacity_) {
        Flush();
        if (size > capacity_) {
            // One very long line: the buffer grows to hold it.
            buffer_.reset(new char[size]);
            capacity_ = size;
        }
    }
    char* at = buffer_.get() + used_;
    used_ += size;
    return at;
}

void AtomicDriveFile::Write(std::string_view bytes) {
    if (!bytes.empty()) std::memcpy(Append(bytes.size()), bytes.data(), bytes.size());
}

std::size_t RemoveLeftoverTemporaries(const std::function<bool(std::string_view fileName)>& ours) {
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(DriveFolder(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = detail::EntryName(it->path());
        // ".INVOICE.DAT.a1B2c3" gives "INVOICE.DAT"; an entry of another shape gives an empty
        // target and is passed over.
        const std::string_view target = detail::TemporaryTarget(entry);
        std::error_code kind;
        if (!target.empty() && it->symlink_status(kind).type() == fs::file_type::regular && ours(target))
            leftovers.push_back(it->path());
    }
    std::size_t removed = 0;
    // Removal waits until the listing is finished, so the folder does not change under its
    // iterator. A file that cannot be removed is just not counted.
    for (const fs::path& file : leftovers) removed += fs::remove(file, ec) ? 1 : 0;
    return removed;
}

}  // namespace platform
