// krtcrc.exe as a scheduled job runs it: without a desktop, statuses and messages
// on standard error.
#include <gtest/gtest.h>

#include "InvoiceCheck.h"
#include "support/RunProgram.h"
#include "support/TempRoot.h"

namespace {

using namespace crcgen_testing;
using testing_support::HasLine;
using testing_support::RunProgram;

// The runs share one root and build on each other: status 2 with no invoice, 0 once the files are
// written, 1 when an output cannot be written and 3 for an unknown option.
TEST(KrtcrcExe, WritesTheFilesOrSaysWhyWithItsStatus) {
    testing_support::TempRoot root;
    EXPECT_EQ(RunProgram(KRTCRC_PROGRAM, {}).status, 2) << "no invoice";
    const std::string invoice = "HDR^0001^CARDINAL HEALTH\r\nITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12\n";
    root.writeDriveFile("invoice.dat", invoice);
    auto run = RunProgram(KRTCRC_PROGRAM, {});
    EXPECT_EQ(run.status, 0) << run.err;
    // The lines are expected without their ends, though one ends in CR LF and the other in LF
    // alone.
    ExpectFilesFor(invoice, {"HDR^0001^CARDINAL HEALTH", "ITM^1^00093-0058-01^AMOXICILLIN 500MG^100^0.12"},
                   ScrambleTable::BuiltIn());

    std::filesystem::remove(root.drive() / (CrcText(invoice) + ".DAT"));
    // A directory under the output's name cannot be replaced by a file, which forces the write to
    // fail. The file from the successful run has to go first.
    std::filesystem::create_directory(root.drive() / (CrcText(invoice) + ".DAT"));
    run = RunProgram(KRTCRC_PROGRAM, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(HasLine(run.err, "Cannot write \"C:\\" + CrcText(invoice) + ".DAT\": Is a directory")) << run.err;
    EXPECT_EQ(RunProgram(KRTCRC_PROGRAM, {"--bogus"}).status, 3);
    EXPECT_EQ(RunProgram(KRTCRC_PROGRAM, {"--version"}).out, "krtcrc " TOLVANE_VERSION "\n");
}

}  // namespace
