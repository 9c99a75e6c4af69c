// The upload utility's start-up check, given the input as the last line of the
// security file. Whatever the line says, only the security file and plain names
// in the root of drive C may be touched.
#include "upload/StartupCheck.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

// "C:\" + a plain name, never a path or a name that leads out of the folder.
void CheckConfined(std::string_view name) {
    if (name == kSecurityFile) return;
    Check(name.substr(0, 3) == "C:\\");
    const std::string_view rest = name.substr(3);
    Check(rest.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos);
    Check(rest != "." && rest != "..");
}

class LineFiles : public upload::StartupCheckFiles {
public:
    explicit LineFiles(std::string line) : line_(std::move(line)) {}
    bool Exists(std::string_view name) override {
        CheckConfined(name);
        return true;
    }
    std::string LastLine(std::string_view name) override {
        Check(name == kSecurityFile);
        return line_;
    }
    std::vector<std::string> Lines(std::string_view name) override {
        CheckConfined(name);
        return {"a scrambled line"};
    }
    std::string Checksum(std::string_view name) override {
        CheckConfined(name);
        return "1234ABCD";
    }
    // No drive folder is touched: nothing to hold, no file to look at.
    std::unique_ptr<platform::DriveLock> Hold() override { return nullptr; }
    std::optional<platform::DriveFileIdentity> Identity(std::string_view name) override {
        CheckConfined(name);
        return std::nullopt;
    }

private:
    std::string line_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LineFiles files(std::string(reinterpret_cast<const char*>(data), size));
    upload::StartupCheckState state;
    const bool passed = upload::RunStartupCheck(state, [](const std::string&) {}, files);
    Check(passed != state.CheckFailed);
    // Only a line that names the checksum the file has may pass.
    if (passed) Check(state.ExpectedChecksum == "1234ABCD");
    return 0;
}
