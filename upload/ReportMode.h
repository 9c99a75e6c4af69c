// What KRT_VENDOR_UPLOAD answers without a window, alike on every platform: its
// command line, and the report mode for tests and benchmarks.
#pragma once

#include <optional>

namespace upload {

inline constexpr int kExitWrongArguments = 3;

extern const char* const kProgramUsage;

// Whether TOLVANE_UPLOAD_PRINT_REPORT=1 asks for the report mode.
bool ReportModeAsked();

// The report mode: runs the start-up check, prints the report lines to standard
// output and gives 0 when the upload would be offered, 1 when it would be
// refused, 2 when a file could not be read or the report could not be written
// (the error on standard error).
int PrintReport();

// What the program answers before any window: --help, --version, a wrong
// argument, the report mode, and no desktop display to show the window on
// (said on standard error, status 1). None: the window is to open.
std::optional<int> AnswerWithoutWindow(int argc, char** argv);

}  // namespace upload
