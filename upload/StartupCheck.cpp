#include "upload/StartupCheck.h"

#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/LineReader.h"
#include "shared/MFunStr.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace upload {

namespace {

// The name a read failure gives: the check's messages have always named the
// security file in lower case.
std::string_view ShownName(std::string_view name) {
    return platform::SameDriveFile(name, kSecurityFile) ? "C:\\invcrc.dat" : name;
}

class DriveFiles : public StartupCheckFiles {
public:
    // A name that several entries match (possible only where the folder tells
    // letter case apart) names no one file: any of them could be a stale one.
    bool Exists(std::string_view name) override {
        return platform::DriveFileVariants(name).size() == 1 && platform::DriveFileExists(name);
    }

    std::string LastLine(std::string_view name) override {
        return platform::ReadingDriveFile(ShownName(name), "Cannot read", [&] {
            // Streams the file: only the line at hand is held, however long the file.
            LineReader reader(platform::DrivePath(name));
            std::string line, last;
            while (reader.Next(line)) last.swap(line);
            return last;
        });
    }

    std::vector<std::string> Lines(std::string_view name) override {
        return platform::ReadingDriveFile(ShownName(name), "Cannot read",
                                          [&] { return ReadLines(platform::DrivePath(name)); });
    }

    LineList LineListOf(std::string_view name) override {
        return platform::ReadingDriveFile(ShownName(name), "Cannot read",
                                          [&] { return ReadLineList(platform::DrivePath(name)); });
    }

    std::string Checksum(std::string_view name) override {
        return platform::ReadingDriveFile(ShownName(name), "Cannot read", [&] {
            return ChecksumText(FileChecksum(platform::DrivePath(name)).checksum);
        });
    }
};

}  // namespace

std::string DriveInUseText(std::chrono::milliseconds wait) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
    return "Drive C has been in use by krtcrc or another upload utility for " + std::to_string(seconds) +
           " s: its files could not be checked or deleted, and nothing was sent. Try again once krtcrc has ended.";
}

std::unique_ptr<platform::DriveLock> StartupCheckFiles::Hold() {
    std::unique_ptr<platform::DriveLock> lock;
    try {
        lock = std::make_unique<platform::DriveLock>(platform::kDriveLockWait);
    } catch (const std::system_error& e) {
        // Most often a user outside the group that may use drive C: the files may
        // well be there, so this must not read as their absence.
        throw std::system_error(e.code(), "Cannot read the folder of drive C (" + platform::DriveFolder().string() + ")");
    }
    if (!lock->Held()) throw std::runtime_error(DriveInUseText(platform::kDriveLockWait));
    return lock;
}

std::optional<platform::DriveFileIdentity> StartupCheckFiles::Identity(std::string_view name) {
    return platform::IdentityOfDriveFile(name);
}

StartupCheckFiles& DriveCheckFiles() {
    static DriveFiles files;
    return files;
}

bool IsPlainScrambledName(std::string_view piece) {
    if (!platform::IsDriveRootName("C:\\" + std::string(piece))) return false;
    // Neither the security file nor the plain invoice, which would pass as its own
    // scrambled copy and be uploaded unscrambled.
    const std::string name = "C:\\" + std::string(piece) + ".DAT";
    return !platform::SameDriveFile(name, kSecurityFile) && !platform::SameDriveFile(name, kInvoiceFile);
}

namespace {

bool RunSteps(StartupCheckState& state, const std::function<void(const std::string&)>& report,
              StartupCheckFiles& files) {
    using namespace report_text;

    if (files.Exists(kSecurityFile)) {
        report(kSecurityThere);
    } else {
        report(kSecurityMissing);
        state.CheckFailed = true;
    }

    if (state.CheckFailed) {
        report(kNotPassed);
        report(kRetransmit);
    } else {
        state.SecurityLine = files.LastLine(kSecurityFile);
        state.Checked.security = files.Identity(kSecurityFile);
        state.Checked.securityLine = state.SecurityLine;
        const std::string piece = Piece(Piece(state.SecurityLine, "^", 3), "~", 1);
        state.ScrambledFileName = "C:\\" + piece + ".DAT";
        state.Checked.invoiceChecksum = piece;

        const bool confined = IsPlainScrambledName(piece) && platform::IsDriveRootName(state.ScrambledFileName);
        if (confined && files.Exists(state.ScrambledFileName)) {
            state.ExpectedChecksum = Piece(state.SecurityLine, "^", 4);
            state.InvoiceLines = files.LineListOf(state.ScrambledFileName);
            report(kInvoiceThere);
            state.ActualChecksum = files.Checksum(state.ScrambledFileName);
            state.Checked.scrambledFileName = state.ScrambledFileName;
            state.Checked.scrambled = files.Identity(state.ScrambledFileName);
            state.Checked.scrambledChecksum = state.ActualChecksum;
            if (state.ExpectedChecksum == state.ActualChecksum) {
                report(kPassed);
            } else {
                report(kNotPassed);
                report(kRetransmit);
                state.CheckFailed = true;
            }
        } else {
            report(kInvoiceMissing);
            state.CheckFailed = true;
        }
    }

    if (!state.CheckFailed) {
        report(kBlank);
        report(kPressOk);
    }
    return !state.CheckFailed;
}

}  // namespace

bool RunStartupCheck(StartupCheckState& state, const std::function<void(const std::string&)>& report,
                     StartupCheckFiles& files) {
    state = StartupCheckState{};
    try {
        const auto held = files.Hold();
        return RunSteps(state, report, files);
    } catch (...) {
        // A check that could not finish has not passed.
        state.CheckFailed = true;
        throw;
    }
}

}  // namespace upload
