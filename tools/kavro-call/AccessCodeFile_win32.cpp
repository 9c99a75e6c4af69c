// On Windows a file's owner and who else may open it are its security
// descriptor's: the owner must be the caller, and every entry that allows
// anything must be the owner's or the system's own (SYSTEM, Administrators).
#include "AccessCodeFile_internal.h"

#include "platform/win32_text.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

std::string SystemText(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// The caller's own account, from the process token.
std::vector<unsigned char> CallerSid() {
    // Each failure here returns an empty vector, which ReadOwnersFile treats as not being the
    // owner, so an unknown caller is refused.
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // The first query has no buffer and is expected to fail; it is made for the size it reports.
    // The size varies because the SID is stored behind the TOKEN_USER structure in the same
    // buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool got = size != 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!got) return {};
    // This pointer leads into the local buffer, so the SID is copied out before the buffer goes.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
    std::vector<unsigned char> copy(::GetLengthSid(sid));
    ::CopySid(static_cast<DWORD>(copy.size()), copy.data(), sid);
    return copy;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type) { return ::IsWellKnownSid(sid, type) != FALSE; }

std::string SidText(PSID sid) {
    LPSTR text = nullptr;
    // The system allocates the string and the caller must release it with LocalFree, hence the
    // copy into a std::string first. A SID that cannot be converted still yields words for the
    // error message.
    if (!::ConvertSidToStringSidA(sid, &text)) return "an unknown account";
    std::string out = text;
    ::LocalFree(text);
    return out;
}

}  // namespace

std::string ReadOwnersFile(const std::string& path, const std::string& named) {
    // READ_CONTROL is needed to query the owner and the access list through this handle. Sharing
    // only for reading means nobody can open the file for writing or deletion while it is checked
    // and read, and the open fails if someone already has it open for writing.
    const HANDLE file = ::CreateFileW(platform::win32::Wide(path).c_str(), GENERIC_READ | READ_CONTROL,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Fetched before the message is built, since the calls made in building it could replace
        // the thread's last error.
        const DWORD error = ::GetLastError();
        throw std::runtime_error("cannot open " + named + ": " + SystemText(error));
    }
    struct Closer {
        HANDLE file;
        ~Closer() { ::CloseHandle(file); }
    } closer{file};

    // Asked of the file opened, so it cannot be swapped between the check and the read.
    if (::GetFileType(file) != FILE_TYPE_DISK) throw std::runtime_error(named + " is not a regular file");
    // The owner and the list point into the descriptor and are not freed on their own; they stay
    // valid only until freeDescriptor releases it at the end of the function.
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD asked = ::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                          &owner, nullptr, &dacl, nullptr, &descriptor);
    if (asked != ERROR_SUCCESS) throw std::runtime_error("cannot read " + named + ": " + SystemText(asked));
    const std::unique_ptr<void, decltype(&::LocalFree)> freeDescriptor(descriptor, &::LocalFree);

    // Another user's file holds codes that user chose, not the caller's.
    std::vector<unsigned char> caller = CallerSid();
    if (caller.empty() || owner == nullptr || !::EqualSid(owner, caller.data()))
        throw std::runtime_error(named + " belongs to another user; only a file of your own is read");
    const std::string fix = "; make it its owner's alone: icacls \"" + path + "\" /inheritance:r /grant:r %USERNAME%:F";
    // No list at all lets everyone in.
    if (dacl == nullptr) throw std::runtime_error(named + " may be read or changed by anyone" + fix);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) throw std::runtime_error("cannot read " + named + ": " + SystemText(::GetLastError()));
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID lies inside the entry itself, starting at SidStart, so the address of that field
        // serves as the SID pointer.
        PSID who = const_cast<DWORD*>(&allowed->SidStart);
        // An entry with an empty mask grants nothing, so it does not matter whose it is.
        if (allowed->Mask == 0 || ::EqualSid(who, caller.data()) || IsWellKnown(who, WinLocalSystemSid) ||
            IsWellKnown(who, WinBuiltinAdministratorsSid))
            continue;
        throw std::runtime_error(named + " may be read or changed by others than its owner (allowed to " + SidText(who) +
                                 ")" + fix);
    }

    // The buffer has one byte more than the limit, so an oversized file shows itself without its
    // size being asked: 4096 bytes pass, while a longer file fills all 4097 and is refused below.
    std::string text(kMostCodeFileBytes + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        DWORD n = 0;
        if (!::ReadFile(file, text.data() + got, static_cast<DWORD>(text.size() - got), &n, nullptr)) {
            const DWORD error = ::GetLastError();
            Wipe(text);
            throw std::runtime_error("cannot read " + named + ": " + SystemText(error));
        }
        // A successful read of zero bytes marks the end of the file; a short read merely goes
        // round again.
        if (n == 0) break;
        got += n;
    }
    if (got > kMostCodeFileBytes) {
        Wipe(text);
        throw std::runtime_error(named + " is too large to hold two codes");
    }
    // Cuts off the unused zero bytes. An empty file gives an empty text here, and it is
    // ReadAccessCodeFile that refuses it for lacking two codes.
    text.resize(got);
    return text;
}
