// tolvane-history: the upload runs this workstation recorded, for site staff and
// for support: one a line, newest first, or one run whole; as JSON for a site's
// own tools. It reads only: the history is the upload utility's to write.
#include "platform/codepage.h"
#include "platform/command_line.h"
#include "platform/convert.h"
#include "upload/UploadHistory.h"

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

// Prints the recorded upload runs, as a list or one run whole, in plain text or as JSON. main
// checks the arguments before it touches the history, then reads through upload::history and hands
// each run either to that module's text functions or to the Json functions here. An unreadable
// history arrives as a HistoryError and ends with status 3. The values of this enum are the exit
// statuses the usage text promises, so scripts may depend on them.
enum Exit { kOk = 0, kNoRun = 1, kUsage = 2, kUnreadable = 3 };

const char* const kUsageText =
    "usage: tolvane-history [--json] [--since DATE]\n"
    "       tolvane-history [--json] show N\n"
    "       tolvane-history --help | --version\n"
    "\n"
    "Lists the runs of the upload utility on this workstation, newest first, one a\n"
    "line: its number, when it started (UTC), the workstation's user, the server,\n"
    "the invoice's lines and how it ended (uploaded; refused or stopped at a step;\n"
    "unfinished when the program died or is still running). 'show N' shows run N\n"
    "whole. --json gives the same as JSON; --since DATE (YYYY-MM-DD, UTC) lists the\n"
    "runs started on that day or later.\n"
    "\n"
    "The history is $TOLVANE_ROOT/history.db (/var/lib/tolvane when TOLVANE_ROOT is\n"
    "unset), readable by the programs' group only.\n"
    "\n"
    "Exit status: 0 done; 1 no run N; 2 wrong arguments; 3 the history cannot be\n"
    "read.\n";

int Usage(const std::string& problem) { return platform::RefuseArgument("tolvane-history", problem, kUsage); }

// A JSON string of a Windows-1252 text.
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char byte : text) {
        // The cast comes first because char may be signed, and a byte from 0x80 up would otherwise
        // turn negative.
        const char16_t c = platform::FromCodePage(static_cast<unsigned char>(byte));
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            // Room for the backslash, the u, four hex digits and the terminator, seven characters
            // in all.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes of UTF-8: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes of UTF-8: the euro sign, U+20AC, becomes E2 82 AC. A char16_t holds at
            // most 16 bits, so no four-byte form is needed.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out + "\"";
}

// Builds each member as a finished "name": value string and then joins them, so the order of the
// vector is the order in the output. Member names are not escaped and must stay plain literals.
std::string Json(const upload::history::Run& run) {
    const auto text = [](const char* name, const std::string& value) {
        return std::string("\"") + name + "\": " + Json(value);
    };
    const auto number = [](const char* name, long long value) {
        return std::string("\"") + name + "\": " + std::to_string(value);
    };
    // Keeps the member and writes null for an empty text, so each run has the same set of names.
    // The port passes through here as text and so appears as a JSON string, not a number.
    const auto orNull = [&](const char* name, const std::string& value) {
        return value.empty() ? std::string("\"") + name + "\": null" : text(name, value);
    };
    const std::vector<std::string> fields{
        number("id", run.id),
        text("started", run.started),
        orNull("ended", run.ended),
        text("workstation_user", run.workstationUser),
        orNull("server", run.server),
        orNull("port", run.port),
        orNull("server_user", run.serverUser),
        orNull("division", run.division),
        text("h1", run.h1),
        text("h2", run.h2),
        text("crc", run.crc),
        number("lines", run.lines),
        number("batches_sent", run.batchesSent),
        number("batches_repeated", run.batchesRepeated),
        text("step", run.step),
        orNull("outcome", run.outcome),
        text("ending", upload::history::EndingText(run)),
        orNull("error", run.error),
    };
    std::string out = "{";
    for (std::size_t i = 0; i < fields.size(); ++i) out += (i ? ", " : "") + fields[i];
    return out + "}";
}

}  // namespace

int main(int argc, char** argv) {
    platform::ParsedCommandLine parsed;
    if (auto status = platform::ReadCommandLine(argc, argv, {"tolvane-history", kUsageText, kUsage},
                                                {{"--json"}, {"--since", true}}, parsed))
        return *status;
    bool json = false;
    std::optional<std::string> since;
    std::vector<std::string> operands;
    for (const platform::Argument& a : parsed.arguments) {
        if (a.Is("--json")) json = true;
        else if (a.Is("--since")) since = a.value;
        else operands.push_back(a.value);
    }
    // Checked before the operands, so a malformed date is refused even when 'show' follows it.
    if (since && !upload::history::IsDate(*since)) return Usage("the date '" + *since + "' is not of the form YYYY-MM-DD");
    std::optional<long long> shown;
    // Without operands, shown stays empty and the runs are listed.
    if (!operands.empty()) {
        if (operands[0] != "show") return Usage("unknown command '" + operands[0] + "'");
        if (operands.size() != 2) return Usage("'show' takes the number of one run");
        if (since) return Usage("--since lists runs; 'show' shows one");
        const auto number = platform::TryStrToInt(operands[1]);
        // Zero and negative numbers are wrong arguments (status 2); a positive number that no run
        // has gives status 1 further down.
        if (!number || *number <= 0) return Usage("'" + operands[1] + "' is not the number of a run");
        shown = *number;
    }
    try {
        if (shown) {
            const auto run = upload::history::ReadRun(*shown);
            if (!run) {
                std::cerr << "tolvane-history: no run " << *shown << " in the upload history\n";
                return kNoRun;
            }
            if (json) std::cout << Json(*run) << "\n";
            else
                for (const std::string& line : upload::history::RunDetails(*run)) std::cout << line << "\n";
        } else {
            // An empty since sets no starting day. The runs are printed in the order they come
            // back; nothing is sorted here.
            const auto runs = upload::history::ReadRuns(since);
            if (json) {
                // With no runs this prints [], still a valid JSON array. Otherwise each run starts
                // a new line, with the comma at the end of the line before.
                std::cout << "[";
                for (std::size_t i = 0; i < runs.size(); ++i) std::cout << (i ? ",\n " : "") << Json(runs[i]);
                std::cout << "]\n";
            } else {
                for (const auto& run : runs) std::cout << upload::history::RunLine(run) << "\n";
            }
        }
    } catch (const upload::history::HistoryError& e) {
        // ReadRun and ReadRuns return before anything is printed, so when they fail stdout stays
        // empty and a caller does not get half a JSON document.
        std::cerr << "tolvane-history: " << e.what() << "\n";
        return kUnreadable;
    }
    // Output may sit in the stream's buffer until now, so a full disk can first show here. The
    // stream also remembers earlier write errors, and the test catches those too.
    if (!std::cout.flush()) {
        std::cerr << "tolvane-history: the output could not be written\n";
        return kUnreadable;
    }
    return kOk;
}
