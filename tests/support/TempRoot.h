// A private machine root for one test: a fresh folder, set as TOLVANE_ROOT for
// the test's lifetime and removed afterwards, so no test touches another's files.
// On Windows HKEY_LOCAL_MACHINE of the test's own process is a fresh key of its
// own meanwhile (programs it starts see the real one).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // The folder that stands for drive C (created on construction).
    std::filesystem::path drive() const { return root_ / "C"; }

    // Writes bytes to a file in the drive folder and returns its path.
    std::filesystem::path writeDriveFile(std::string_view name, std::string_view bytes) const;
    // Reads a whole file as bytes.
    static std::string readFile(const std::filesystem::path& file);

private:
    std::filesystem::path root_;
    std::string previous_;
    bool hadPrevious_ = false;
};

}  // namespace testing_support
