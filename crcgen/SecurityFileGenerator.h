// The work of krtcrc, callable without a window.
//
// Drive C is the run's alone while it works (a lock on the drive folder, which the
// upload utility takes too while it reads or deletes these files): a run that finds
// it in use waits for it, up to a bound, and past that fails having changed
// nothing. At the start, the temporaries that a killed run left are removed.
// Then, in this order: delete "C:\INVCRC.DAT"; stop if "C:\INVOICE.DAT" is missing;
// H1 = CRC-32 of the invoice; write every invoice line scrambled, each ended by
// CR LF, to "C:\" + H1 + ".DAT"; H2 = CRC-32 of that file; write the security line
// "CRC^INVOICE.DAT^" + H1 + "^" + H2 + CR LF to "C:\INVCRC.dat".
// Both files are written completely or not at all, and the security file last, so
// a security file on disk always describes a complete scrambled invoice file.
// Every name that differs only in letter case from the security file, or from the
// scrambled file about to be written, is deleted first (the scrambled file of
// exactly its own name is replaced as it is written).
// Lines stream through; memory does not grow with the invoice.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/files.h"
#include "shared/Names.h"

class ScrambleTable;

enum class GenerationStatus {
    Done,
    NoInvoice,  // nothing written; an old security file is gone
    Failed,     // a file or the settings store could not be read or written, or
                // drive C stayed in use past the wait; see message
};

struct GenerationOutcome {
    GenerationStatus status = GenerationStatus::Failed;
    std::string message;       // for Failed: what went wrong, for the user
    std::string invoiceCrc;    // H1, once known
    std::string scrambledCrc;  // H2, once known
    std::string securityLine;  // without its line end, for Done
};

struct GenerationOptions {
    const ScrambleTable* table = nullptr;  // nullptr: the table in force (settings or built-in)
    std::function<std::uint32_t()> clock;  // empty: milliseconds since midnight UTC
    std::chrono::milliseconds driveWait = platform::kDriveLockWait;
    // Told once when drive C is in use and the run begins to wait; empty: a line
    // on standard error, for the journal of an unattended run.
    std::function<void(const std::string& notice)> waiting;
};

GenerationOutcome GenerateSecurityFiles(const GenerationOptions& options = {});
