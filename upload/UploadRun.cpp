#include "upload/UploadRun.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/guarded.h"
#include "platform/textcase.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WireFormat.h"
#include "shared/FileChecksum.h"
#include "upload/StartupCheck.h"

#include <charconv>
#include <stdexcept>
#include <system_error>

namespace upload {

namespace {

using namespace upload_text;

// Whether "C:\INVOICE.DAT" is the invoice whose CRC-32 the security line named:
// read whole, and unchanged while it was read (the vendor may be delivering).
bool InvoiceHasChecksum(const std::string& invoiceChecksum) {
    if (invoiceChecksum.size() != 8) return false;  // no checksum: krtcrc never named the file so
    const auto before = platform::IdentityOfDriveFile(kInvoiceFile);
    if (!before) return false;
    const FileChecksumResult read = FileChecksum(platform::DrivePath(kInvoiceFile));
    if (read.readError || platform::IdentityOfDriveFile(kInvoiceFile) != before) return false;
    return platform::SameText(ChecksumText(read.checksum), invoiceChecksum);
}

// A deletion, or its lock, whose failure the run does not look at.
template <typename Work>
void Quietly(Work&& work) {
    try {
        work();
    } catch (const std::exception&) {
        // Not examined, as the run never looks at a deletion's outcome; the file stays.
    }
}

class DriveFiles : public UploadRunFiles {
public:
    std::unique_ptr<platform::DriveLock> Hold() override {
        auto lock = std::make_unique<platform::DriveLock>(platform::kDriveLockWait);
        if (!lock->Held()) return nullptr;
        return lock;
    }

    void DeleteSecurityFile(const CheckedFiles& checked) override {
        Quietly([&] {
            if (!checked.security || platform::IdentityOfDriveFile(kSecurityFile) != checked.security) return;
            if (DriveCheckFiles().LastLine(kSecurityFile) != checked.securityLine) return;
            platform::DeleteDriveFile(kSecurityFile);
        });
    }

    void DeleteInvoiceFiles(const CheckedFiles& checked) override {
        // The scrambled file's name came from the security file: nothing but a
        // plain name in the drive's root is ever deleted.
        const std::string& scrambled = checked.scrambledFileName;
        if (!platform::IsDriveRootName(scrambled) || !checked.scrambled) return;
        bool same = false;
        bool replaced = true;  // until known otherwise: the invoice may have a new pair
        Quietly([&] {
            const auto now = platform::IdentityOfDriveFile(scrambled);
            same = now == checked.scrambled && DriveCheckFiles().Checksum(scrambled) == checked.scrambledChecksum;
            replaced = now && !same;
        });
        // A scrambled file of that name that is not the one checked is krtcrc's work
        // on a delivery of the same invoice since: that invoice stays with its pair.
        if (!replaced) Quietly([&] {
            if (InvoiceHasChecksum(checked.invoiceChecksum)) platform::DeleteDriveFile(kInvoiceFile);
        });
        if (same) Quietly([&] { platform::DeleteDriveFile(scrambled); });
    }
};

// Where the list now being filled began: a pre-filled list holds "0".."1002" and
// lines from "0" on; otherwise the list holds only the lines put in, from
// `firstSubscript` on. Enough to put the list of a failed call back as it was,
// since the component empties its parameters after every call.
struct ListStart {
    bool prefilled = false;
    int firstSubscript = 0;
    int firstLine = 0;
};

// The list as it stood when the batch under `lastSubscript` was sent.
void RefillBatch(rpc::TMult& mult, const ListStart& start, int lastSubscript,
                 const LineList& lines) {
    mult.Clear();
    if (start.prefilled) batch_list::Prefill(mult);
    for (int sub = start.firstSubscript, line = start.firstLine; sub <= lastSubscript; ++sub, ++line)
        batch_list::PutLine(mult, sub, line, lines[static_cast<std::size_t>(line)]);
}

void RunUploadCall(rpc::TRPCKavro& kavro) {
    kavro.Param(0).SetKind(rpc::pkList);
    kavro.SetRemoteProcedure(kProcedure);
    kavro.RunProcedure();
}

int PortNumber(const std::string& server, const std::string& port) {
    if (auto number = platform::TryStrToInt(port)) return *number;
    if (port.empty()) throw platform::EConvertError("No server was chosen: its port is empty. Nothing was sent.");
    throw platform::EConvertError("The port \"" + port + "\" of the server \"" + server +
                                  "\" is not a whole number. Nothing was sent.");
}

}  // namespace

UploadRunFiles& DriveRunFiles() {
    static DriveFiles files;
    return files;
}

void batch_list::Prefill(rpc::TMult& mult) { mult.SetEmptyDecimals(kPrefillCount); }

void batch_list::PutLine(rpc::TMult& mult, int subscript, int lineIndex, std::string_view line) {
    if (subscript < 0 || subscript >= kPrefillCount) throw std::out_of_range("batch subscript " + std::to_string(subscript));
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, lineIndex).ptr;
    mult.SetValue(static_cast<std::uint32_t>(subscript),
                  {std::string_view(digits, static_cast<std::size_t>(end - digits)), "^", line});
}

std::optional<std::string> LineTooLongText(const LineList& lines) {
    // The number's digits counted as it grows, not written out for each line.
    std::size_t digits = 1, nextPower = 10;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index == nextPower) {
            ++digits;
            nextPower *= 10;
        }
        const std::size_t prefix = digits + 1;  // the number and "^"
        if (prefix + lines[index].size() <= rpc::wire::kShortField) continue;
        // The clerk knows the invoice, whose line is the scrambled one less its two markers.
        const std::size_t length = lines[index].size() >= 2 ? lines[index].size() - 2 : 0;
        const std::size_t most = rpc::wire::kShortField - prefix - 2;
        return "Line " + std::to_string(index + 1) + " of the invoice holds " + std::to_string(length) +
               " characters, and that line may hold at most " + std::to_string(most) +
               " to be sent. Nothing was sent and no file was deleted. Please have the vendor send the invoice "
               "with shorter lines.";
    }
    return std::nullopt;
}

namespace {

class NoRecord : public UploadRunRecord {
public:
    void Begin(const CheckedFiles&, std::size_t) override {}
    void Step(const char*) override {}
    void ServerChosen(const std::string&, const std::string&) override {}
    void SignedOn(const std::string&, const std::string&) override {}
    void BatchSent() override {}
    void BatchRepeated() override {}
    void Uploaded() override {}
    void Refused(const std::string&) override {}
    void Stopped(const std::string&) override {}
};

UploadEnd RunSteps(const UploadRunParts& parts, UploadRunRecord& record, const LineList& lines,
                   const CheckedFiles& checked) {
    rpc::TRPCKavro& kavro = parts.kavro;
    UploadRunWindow& window = parts.window;
    using namespace upload_step;

    // Refused while the invoice is still whole: its batch would fail only after the
    // security file had gone, and a re-sent invoice would fail the same way.
    if (auto tooLong = LineTooLongText(lines)) throw platform::Exception(*tooLong);

    // Start: the security file that was checked is used up by every OK, whatever
    // follows; one that krtcrc has written since stays.
    {
        const auto held = parts.files.Hold();
        if (!held) throw platform::Exception(DriveInUseText(platform::kDriveLockWait));
        parts.files.DeleteSecurityFile(checked);
    }
    window.HideButtons();
    window.HideReport();
    window.ProcessMessages();

    record.Step(kServerChoice);
    std::string server, port;
    parts.chooseServer(server, port);  // a cancel leaves both empty; the port check tells
    record.ServerChosen(server, port);
    kavro.SetListenerPort(PortNumber(server, port));
    kavro.SetServer(server);

    // The first use of the component connects and signs the user on.
    record.Step(kSignOn);
    kavro.Param(0).SetKind(rpc::pkList);
    kavro.Param(0).Mult().SetValue("0", kKey);
    kavro.EstablishContext(kContext);
    record.SignedOn(kavro.SignedOnAs().userNumber, kavro.SignedOnAs().division);
    record.Step(kFirstCall);
    kavro.SetRemoteProcedure(kProcedure);
    std::string firstError;
    try {
        kavro.RunProcedure();
    } catch (const rpc::EKavroError& e) {
        firstError = kKavroErrorPrefix + std::string(e.what());
        platform::ShowMessage(firstError);
    } catch (...) {
        // Any other failure reads as a refusal below.
    }
    if (kavro.Results().empty() || platform::TryStrToInt(kavro.Results().front()) != 1) {
        window.ShowReportLine(kSorry);
        record.Refused(firstError.empty() ? std::string(kSorry) : firstError + "\n" + kSorry);
        return UploadEnd::Refused;
    }
    record.Step(kBatches);

    // Batches. Param(0) is looked up afresh after every message pump: a keep-alive
    // call in between puts the component's parameters back as new records.
    const int total = static_cast<int>(lines.size());
    const std::string ofTotal = " of " + std::to_string(total);
    kavro.Param(0).SetKind(rpc::pkList);
    window.StartAnimation();
    int lineIndex = 0;
    int batchSubscript = 0;
    ListStart start;
    while (lineIndex < total) {
        batch_list::PutLine(kavro.Param(0).Mult(), batchSubscript, lineIndex, lines[static_cast<std::size_t>(lineIndex)]);
        window.ProcessMessages();
        if (batchSubscript != kLastBatchSubscript) {
            ++lineIndex;
            ++batchSubscript;
            continue;
        }
        try {
            kavro.Param(0).SetKind(rpc::pkList);
            kavro.EstablishContext(kContext);
            RunUploadCall(kavro);
            record.BatchSent();
        } catch (...) {
            // Once more at once, with the list the failed call carried; an error now
            // ends the run. The server knows a line again by its number.
            record.Step(kRepeatedBatch);
            RefillBatch(kavro.Param(0).Mult(), start, batchSubscript, lines);
            RunUploadCall(kavro);
            record.BatchRepeated();
            record.Step(kBatches);
            ++lineIndex;
            start = {false, batchSubscript, lineIndex};  // the next line goes alone under "1000"
            continue;
        }
        window.ShowStatus("Transferred " + std::to_string(lineIndex + 1) + ofTotal + " line items");
        window.ProcessMessages();
        ++lineIndex;
        batch_list::Prefill(kavro.Param(0).Mult());
        batchSubscript = 0;
        start = {true, 0, lineIndex};
    }

    record.Step(kFinalBatch);
    RunUploadCall(kavro);  // the final batch, without a context call of its own
    record.BatchSent();
    window.ShowStatus("Transferred " + std::to_string(total) + ofTotal + " entries");
    window.ProcessMessages();
    batch_list::Prefill(kavro.Param(0).Mult());
    window.ProcessMessages();

    // Closing. The invoice files go before the closing call, which may take long.
    window.StopAnimation();
    window.HideButtons();
    // Past the wait (krtcrc still at work), or on a drive that cannot be locked,
    // the files stay, which loses nothing; the closing call still goes.
    std::unique_ptr<platform::DriveLock> held;
    Quietly([&] { held = parts.files.Hold(); });
    if (held) parts.files.DeleteInvoiceFiles(checked);
    window.Repaint();
    window.ShowStatus(kProcessing);
    window.ProcessMessages();
    record.Step(kClosingCall);
    kavro.Param(0).SetKind(rpc::pkList);
    kavro.SetCallTimeLimit(kClosingTimeLimit);
    kavro.Param(0).Mult().SetValue("0", kClosingMarker);
    kavro.SetRemoteProcedure(kProcedure);
    kavro.RunProcedure();
    record.Uploaded();

    window.HideStatus();
    window.HideAnimation();
    if (!window.EndAsked()) platform::ShowBoxOk(platform::BoxKind::Information, kTransferred);
    window.ProcessMessages();
    window.EndProgram();
    return UploadEnd::Uploaded;
}

}  // namespace

UploadEnd RunUpload(const UploadRunParts& parts, const LineList& lines,
                    const CheckedFiles& checked) {
    NoRecord none;
    UploadRunRecord& record = parts.record ? *parts.record : none;
    record.Begin(checked, lines.size());
    record.Step(upload_step::kStart);
    try {
        return RunSteps(parts, record, lines, checked);
    } catch (...) {
        record.Stopped(platform::ExceptionText(std::current_exception()));
        throw;
    }
}

}  // namespace upload
