// An upload run in a process of its own, for a test that kills it mid-way: the
// invoice on drive C of the inherited TOLVANE_ROOT, the stand-in at the port
// given, the history recorded; each step is said on standard error as it starts.
#include "ScriptedSignon.h"
#include "rpc/Trpck.h"
#include "support/QuietRunWindow.h"
#include "upload/StartupCheck.h"
#include "upload/UploadHistory.h"
#include "upload/UploadRun.h"

#include <iostream>
#include <string>

using namespace upload;

using namespace rpc;

namespace {

// The history's record, each step said once it is recorded.
class SayingRecord : public UploadRunRecord {
public:
    explicit SayingRecord(UploadRunRecord& inner) : inner_(inner) {}
    void Begin(const CheckedFiles& checked, std::size_t lines) override { inner_.Begin(checked, lines); }
    void Step(const char* step) override {
        inner_.Step(step);
        std::cerr << "step: " << step << std::endl;
    }
    void ServerChosen(const std::string& s, const std::string& p) override { inner_.ServerChosen(s, p); }
    void SignedOn(const std::string& u, const std::string& d) override { inner_.SignedOn(u, d); }
    void BatchSent() override { inner_.BatchSent(); }
    void BatchRepeated() override { inner_.BatchRepeated(); }
    void Uploaded() override { inner_.Uploaded(); }
    void Refused(const std::string& t) override { inner_.Refused(t); }
    void Stopped(const std::string& t) override { inner_.Stopped(t); }

private:
    UploadRunRecord& inner_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 3;
    const std::string port = argv[1];
    StartupCheckState state;
    if (!RunStartupCheck(state, [](const std::string&) {})) return 2;
    auto signon = InstallScriptedSignon("PHARM1", "PHARM1PASS!");
    auto history = history::NewHistoryRecord(std::cerr);
    SayingRecord record(*history);
    testing_support::QuietRunWindow window;
    TRPCKavro kavro;
    const ServerChoice choose = [&](std::string& s, std::string& p) {
        s = "127.0.0.1";
        p = port;
        return 1;
    };
    RunUpload({kavro, window, DriveRunFiles(), choose, &record}, state.InvoiceLines, state.Checked);
    return 0;
}
