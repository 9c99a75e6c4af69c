#include "TempRoot.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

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
    setenv("TOLVANE_ROOT", root_.c_str(), 1);
}

TempRoot::~TempRoot() {
    // Put back what was there only while this root is the one in force: a root
    // made after this one and still alive keeps its place, so a test that swaps
    // roots never falls back on the machine's own.
    const char* now = std::getenv("TOLVANE_ROOT");
    if (now && root_ == now) {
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
