#include "TempRoot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include <atomic>

namespace {

// Environment variables as the programs read them (the process's own block).
void PutEnv(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
    _putenv_s(name, value ? value : "");
}

char* mkdtemp(char* pattern) {
    static std::atomic<unsigned> serial{0};
    std::string path(pattern);
    path.resize(path.size() - 6);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%06X", static_cast<unsigned>((GetCurrentProcessId() * 131u + GetTickCount() + serial++) & 0xFFFFFF));
        const std::string candidate = path + suffix;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) return std::strcpy(pattern, candidate.c_str());
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

int setenv(const char* name, const char* value, int) {
    PutEnv(name, value);
    return 0;
}

int unsetenv(const char* name) {
    PutEnv(name, nullptr);
    return 0;
}

std::wstring RegistryKeyOf(const std::filesystem::path& root) {
    return L"Software\\TolvaneTests\\" + root.filename().wstring();
}

// HKEY_LOCAL_MACHINE of this process is a fresh key of this root's own.
void OwnRegistry(const std::filesystem::path& root) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, RegistryKeyOf(root).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS ||
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, key) != ERROR_SUCCESS)
        throw std::runtime_error("cannot give the test a registry of its own");
    RegCloseKey(key);
}

void ReleaseOwnRegistry(const std::filesystem::path& root) {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, RegistryKeyOf(root).c_str());
}

}  // namespace
#else
namespace {

// The settings store lives in the root itself.
void OwnRegistry(const std::filesystem::path&) {}
void ReleaseOwnRegistry(const std::filesystem::path&) {}

}  // namespace
#endif

namespace testing_support {

TempRoot::TempRoot() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary machine root");
    root_ = pattern;
    std::filesystem::create_directories(drive());
    if (const char* old = std::getenv("TOLVANE_ROOT")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    setenv("TOLVANE_ROOT", root_.string().c_str(), 1);
    OwnRegistry(root_);
}

TempRoot::~TempRoot() {
    ReleaseOwnRegistry(root_);
    // Put back what was there only while this root is the one in force: a root
    // made after this one and still alive keeps its place, so a test that swaps
    // roots never falls back on the machine's own.
    const char* now = std::getenv("TOLVANE_ROOT");
    if (now && root_.string() == now) {
        if (hadPrevious_) setenv("TOLVANE_ROOT", previous_.c_str(), 1);
        else unsetenv("TOLVANE_ROOT");
    }
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable so they can go.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path TempRoot::writeDriveFile(std::string_view name, std::string_view bytes) const {
    auto file = drive() / std::string(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file " + file.string());
    return file;
}

std::string TempRoot::readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing_support
