// A pharmacy and its hospital for upload tests: the stand-in server in-process on
// the demo scenario (its users PHARM1, CLERK1, LOCK1, ...), the three drive files
// of an invoice, and what the server received, read back from its own view.
#pragma once

#include "server/StandinServer.h"
#include "support/StandinFixture.h"
#include "upload/StartupCheck.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class UploadSite {
public:
    // `faults` go into the demo scenario; `canned` replies by procedure name.
    explicit UploadSite(std::vector<standin::FaultRule> faults = {},
                        std::map<std::string, std::string> canned = {});

    RunningStandin& standin() { return standin_; }
    const TempRoot& root() const { return standin_.root(); }
    int port() const { return standin_.port(); }
    // Registers this server as the only server entry of the settings store.
    void ListAsOnlyServer() const;

    // The three files krtcrc leaves for an invoice of `count` lines:
    // "INV^<n>^ITEM <n>" each, scrambled into C:\<H1>.DAT, and the security file
    // that names both checksums, as the start-up check accepts them.
    void PutInvoice(int count);
    void PutInvoice(std::vector<std::string> plainLines);
    const std::vector<std::string>& plainLines() const { return plain_; }
    const std::vector<std::string>& scrambledLines() const { return scrambled_; }
    const std::string& scrambledName() const { return scrambledName_; }  // "C:\<H1>.DAT"
    // What the start-up check records of the files now on the drive; it must pass.
    upload::CheckedFiles Checked() const;

    bool SecurityFileThere() const;
    bool InvoiceFilesThere() const;  // both; EXPECTs that they go together

    // The upload context and "KRT UPLOAD" calls the server received, from the
    // first "KRT GUI UPLOAD" context on, one text each:
    //   "context"                      NQM CREATE CONTEXT naming "KRT GUI UPLOAD"
    //   "0:KEY", "0:******"             a list entry with that value
    //   "0-1000:L0-1000"               subscripts 0 to 1000 holding lines 0 to 1000,
    //                                  each exactly its number, "^" and the scrambled line
    //   "1001-1002:empty"              empty values
    //   "none"                          a list parameter with no entries
    // runs of one "KRT UPLOAD" call joined by blanks; anything else shows as "BAD ...".
    std::vector<std::string> ReceivedCalls();

    // The server's record: how many uploads, and of the last one its user, whether
    // it was closed and its lines as unscrambled.
    std::vector<standin::UploadRow> Uploads();
    std::vector<std::string> RecordedLines();

private:
    RunningStandin standin_;
    std::vector<std::string> plain_;
    std::vector<std::string> scrambled_;
    std::string scrambledName_;
};

// A port on loopback where nothing listens.
int DeadPort();

}  // namespace testing_support
