// The workstation's record of upload runs, $TOLVANE_ROOT/history.db (SQLite):
// one row a run, written as the run goes, so that a run that dies mid-way is
// still there, unfinished at the step it had reached. It holds what support asks
// for (when, who, which server, which invoice by its checksums, how far it got and
// how it ended), never a code and never an invoice line.
//
// The file belongs to the programs' group only: every clerk of the group writes
// it, nobody else reads it. Runs older than "HistoryDays" under
// Software\Tolvane\Upload (400 when unset) are removed when a run begins.
#pragma once

#include "upload/UploadRun.h"

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace upload {

namespace history {

inline constexpr const char* kSettingsKey = "Software\\Tolvane\\Upload";
inline constexpr const char* kKeepDaysValue = "HistoryDays";
inline constexpr int kDefaultKeepDays = 400;

// $TOLVANE_ROOT/history.db.
std::filesystem::path HistoryPath();

// A history that is there but cannot be read (damaged, not a database, a link,
// no access), in words for site staff.
class HistoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Run {
    long long id = 0;
    std::string started;  // UTC, "2026-12-21T20:40:01Z"
    std::string ended;    // empty while unfinished
    std::string workstationUser;
    std::string server, port;
    std::string serverUser, division;  // empty when the sign-on did not say
    std::string crc;  // the scrambled file's CRC-32 as computed
    std::string h1, h2;  // as the security line names them
    long long lines = 0;
    long long batchesSent = 0, batchesRepeated = 0;
    std::string step;     // the step under way, or the one the run stopped at
    std::string outcome;  // "uploaded", "refused", "stopped"; empty: unfinished
    std::string error;    // the error's text, or what a refused clerk was told
};

// How a run ended, in a few words: "uploaded", "refused at first call",
// "stopped at sign-on", "unfinished at batches".
std::string EndingText(const Run& run);

// One line for a list of runs: number, start, user, server, lines, ending.
std::string RunLine(const Run& run);
// Every field of a run, one "name: value" a line.
std::vector<std::string> RunDetails(const Run& run);

// Runs started on or after `since` ("YYYY-MM-DD", UTC) or all, newest first. A
// history not yet made holds none; one that cannot be read throws HistoryError.
std::vector<Run> ReadRuns(const std::optional<std::string>& since = std::nullopt);
std::optional<Run> ReadRun(long long id);

// Whether `text` is a date of the form YYYY-MM-DD.
bool IsDate(const std::string& text);

// The record of the run about to start, in the history. It never throws and
// never stops the run: a history that cannot be written is said once on
// `errors` and the run goes on unrecorded.
std::unique_ptr<UploadRunRecord> NewHistoryRecord(std::ostream& errors);

}  // namespace history

}  // namespace upload
