#include "upload/UploadRun.h"

#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "upload/StartupCheck.h"

#include <array>
#include <charconv>
#include <system_error>

namespace {

using namespace upload_text;

class DriveFiles : public UploadRunFiles {
public:
    void Delete(std::string_view driveName) override {
        // The scrambled file's name came from the security file: nothing but a
        // plain name in the drive's root is ever deleted.
        if (!platform::IsDriveRootName(driveName)) return;
        try {
            platform::DeleteDriveFile(driveName);
        } catch (const std::system_error&) {
            // Not examined, as the run never looks at a deletion's outcome.
        }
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
void RefillBatch(TMult& mult, const ListStart& start, int lastSubscript,
                 const std::vector<std::string>& lines) {
    mult.Clear();
    if (start.prefilled) batch_list::Prefill(mult);
    for (int sub = start.firstSubscript, line = start.firstLine; sub <= lastSubscript; ++sub, ++line)
        batch_list::PutLine(mult, sub, line, lines[static_cast<std::size_t>(line)]);
}

void RunUploadCall(TRPCKavro& kavro) {
    kavro.Param(0).SetKind(pkList);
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

namespace {

// The decimal texts of "0".."1002", made once.
const std::array<std::string, kPrefillCount>& SubscriptTexts() {
    static const auto texts = [] {
        std::array<std::string, kPrefillCount> out;
        for (int k = 0; k < kPrefillCount; ++k) out[static_cast<std::size_t>(k)] = std::to_string(k);
        return out;
    }();
    return texts;
}

}  // namespace

void batch_list::Prefill(TMult& mult) {
    static const std::string empty;
    for (const std::string& subscript : SubscriptTexts()) mult.SetValue(subscript, empty);
}

void batch_list::PutLine(TMult& mult, int subscript, int lineIndex, std::string_view line) {
    char digits[16];
    const char* end = std::to_chars(digits, digits + sizeof digits, lineIndex).ptr;
    mult.SetValue(SubscriptTexts().at(static_cast<std::size_t>(subscript)),
                  {std::string_view(digits, static_cast<std::size_t>(end - digits)), "^", line});
}

UploadEnd RunUpload(const UploadRunParts& parts, const std::vector<std::string>& lines,
                    const std::string& scrambledFileName) {
    TRPCKavro& kavro = parts.kavro;
    UploadRunWindow& window = parts.window;

    // Start: the security file is used up by every OK, whatever follows.
    parts.files.Delete(kSecurityFile);
    window.HideButtons();
    window.HideReport();
    window.ProcessMessages();

    std::string server, port;
    parts.chooseServer(server, port);  // a cancel leaves both empty; the port check tells
    kavro.SetListenerPort(PortNumber(server, port));
    kavro.SetServer(server);

    // The first use of the component connects and signs the user on.
    kavro.Param(0).SetKind(pkList);
    kavro.Param(0).Mult().SetValue("0", kKey);
    kavro.EstablishContext(kContext);
    kavro.SetRemoteProcedure(kProcedure);
    try {
        kavro.RunProcedure();
    } catch (const EKavroError& e) {
        platform::ShowMessage(kKavroErrorPrefix + std::string(e.what()));
    } catch (...) {
        // Any other failure reads as a refusal below.
    }
    if (kavro.Results().empty() || platform::TryStrToInt(kavro.Results().front()) != 1) {
        window.ShowReportLine(kSorry);
        return UploadEnd::Refused;
    }

    // Batches. Param(0) is looked up afresh after every message pump: a keep-alive
    // call in between puts the component's parameters back as new records.
    const int total = static_cast<int>(lines.size());
    const std::string ofTotal = " of " + std::to_string(total);
    kavro.Param(0).SetKind(pkList);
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
            kavro.Param(0).SetKind(pkList);
            kavro.EstablishContext(kContext);
            RunUploadCall(kavro);
        } catch (...) {
            // Once more at once, with the list the failed call carried; an error now
            // ends the run. The server knows a line again by its number.
            RefillBatch(kavro.Param(0).Mult(), start, batchSubscript, lines);
            RunUploadCall(kavro);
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

    RunUploadCall(kavro);  // the final batch, without a context call of its own
    window.ShowStatus("Transferred " + std::to_string(total) + ofTotal + " entries");
    window.ProcessMessages();
    batch_list::Prefill(kavro.Param(0).Mult());
    window.ProcessMessages();

    // Closing. The invoice files go before the closing call, which may take long.
    window.StopAnimation();
    window.HideButtons();
    parts.files.Delete(kInvoiceFileName);
    parts.files.Delete(scrambledFileName);
    window.Repaint();
    window.ShowStatus(kProcessing);
    window.ProcessMessages();
    kavro.Param(0).SetKind(pkList);
    kavro.SetCallTimeLimit(kClosingTimeLimit);
    kavro.Param(0).Mult().SetValue("0", kClosingMarker);
    kavro.SetRemoteProcedure(kProcedure);
    kavro.RunProcedure();

    window.HideStatus();
    window.HideAnimation();
    if (!window.EndAsked()) platform::ShowBoxOk(platform::BoxKind::Information, kTransferred);
    window.ProcessMessages();
    window.EndProgram();
    return UploadEnd::Uploaded;
}
