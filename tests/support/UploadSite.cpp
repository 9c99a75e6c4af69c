#include "support/UploadSite.h"

#include "support/DemoScenario.h"
#include "platform/net.h"
#include "rpc/Nqmut1.h"
#include "server/Wire.h"
#include "platform/files.h"
#include "shared/FileChecksum.h"
#include "shared/Hash.h"

#include <gtest/gtest.h>

using namespace rpc;
using namespace upload;

namespace testing_support {
namespace {

standin::Scenario DemoWith(std::vector<standin::FaultRule> faults) {
    standin::Scenario scenario = standin::Scenario::Parse(kDemoScenario);
    // Replaces the scenario's whole fault list rather than adding to it.
    scenario.faults = std::move(faults);
    return scenario;
}

standin::ServerOptions WithCanned(std::map<std::string, std::string> canned) {
    standin::ServerOptions options;
    options.cannedReplies = std::move(canned);
    return options;
}

// One list entry as the call table names it.
struct Entry {
    int subscript = -1;  // -1: not a decimal subscript without leading zeros
    enum Kind { Line, Empty, Text, Bad } kind = Bad;
    int line = -1;
    std::string text;
};

// Takes "0" and "12" but gives -1 for "", "007" and "-1". The limit of nine digits keeps stoi
// within int, as 999999999 still fits.
int Decimal(const std::string& s) {
    if (s.empty() || s.size() > 9 || (s.size() > 1 && s[0] == '0')) return -1;
    for (char c : s)
        if (c < '0' || c > '9') return -1;
    return std::stoi(s);
}

Entry Classify(std::string_view subscriptView, std::string_view valueView, const std::vector<std::string>& lines) {
    const std::string subscript(subscriptView), value(valueView);
    Entry e;
    e.subscript = Decimal(subscript);
    e.text = value;
    if (value.empty()) {
        e.kind = Entry::Empty;
    } else if (value == "KEY" || value == "******") {
        e.kind = Entry::Text;
    } else {
        const int n = Decimal(value.substr(0, value.find('^')));
        // The range test comes before lines[n] is read. Comparing the whole rebuilt value catches
        // a changed character as well as a wrong number.
        if (n >= 0 && n < static_cast<int>(lines.size()) && value == std::to_string(n) + "^" + lines[n]) {
            e.kind = Entry::Line;
            e.line = n;
        }
    }
    return e;
}

// Joins neighbouring entries into runs. With lines {a, b}, the entries 0="0^a", 1="1^b", 2="" come
// out as "0-1:L0-1 2:empty".
std::string DescribeList(const std::vector<std::pair<std::string_view, std::string_view>>& entries,
                         const std::vector<std::string>& lines) {
    if (entries.empty()) return "none";
    std::string out;
    std::size_t i = 0;
    while (i < entries.size()) {
        const Entry first = Classify(entries[i].first, entries[i].second, lines);
        if (first.subscript < 0 || first.kind == Entry::Bad) {
            out += (out.empty() ? "" : " ") + std::string("BAD ") + std::string(entries[i].first) + "=" + std::string(entries[i].second);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        Entry last = first;
        // KEY and ****** entries are never merged, so each shows with its own subscript.
        if (first.kind != Entry::Text) {
            while (j < entries.size()) {
                const Entry next = Classify(entries[j].first, entries[j].second, lines);
                // Compares with the last entry taken, not the first, so a gap, a repeat or a
                // swapped pair ends the run and shows up in the text.
                if (next.kind != first.kind || next.subscript != last.subscript + 1 ||
                    (first.kind == Entry::Line && next.line != last.line + 1))
                    break;
                last = next;
                ++j;
            }
        }
        std::string run = std::to_string(first.subscript);
        if (last.subscript != first.subscript) run += "-" + std::to_string(last.subscript);
        run += ":";
        if (first.kind == Entry::Empty) run += "empty";
        else if (first.kind == Entry::Text) run += first.text;
        else run += "L" + std::to_string(first.line) + (last.line != first.line ? "-" + std::to_string(last.line) : "");
        out += (out.empty() ? "" : " ") + run;
        // j is at least i + 1, so the loop moves on even when a run holds a single entry.
        i = j;
    }
    return out;
}

}  // namespace

// The server is already running when this constructor ends, because RunningStandin starts it in
// its own.
UploadSite::UploadSite(std::vector<standin::FaultRule> faults, std::map<std::string, std::string> canned)
    : standin_(DemoWith(std::move(faults)), WithCanned(std::move(canned))) {}

void UploadSite::ListAsOnlyServer() const {
    // The TempRoot inside standin_ is in force by now, so the entry goes to the test's own
    // settings and not the machine's.
    WriteSetting(HKEY_LOCAL_MACHINE, "Software\\Tolvane\\Kavro\\Servers", "127.0.0.1," + std::to_string(port()), "");
}

void UploadSite::PutInvoice(int count) {
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) lines.push_back("INV^" + std::to_string(n) + "^ITEM " + std::to_string(n));
    PutInvoice(std::move(lines));
}

// The order matters: the checksum of INVOICE.DAT, CR LF included, names the scrambled file, and
// only when that is written can its own checksum be taken. INVCRC.dat comes last because it holds
// both.
void UploadSite::PutInvoice(std::vector<std::string> plainLines) {
    plain_ = std::move(plainLines);
    scrambled_.clear();
    std::string invoice, scrambledFile;
    for (const std::string& line : plain_) {
        // The scrambled text is kept as well as written, since ReceivedCalls expects exactly these
        // characters back.
        scrambled_.push_back(Scramble(line));
        invoice += line + "\r\n";
        scrambledFile += scrambled_.back() + "\r\n";
    }
    const std::string h1 = ChecksumText(FileChecksum(root().writeDriveFile("INVOICE.DAT", invoice)).checksum);
    scrambledName_ = "C:\\" + h1 + ".DAT";
    const std::string h2 = ChecksumText(FileChecksum(root().writeDriveFile(h1 + ".DAT", scrambledFile)).checksum);
    root().writeDriveFile("INVCRC.dat", "CRC^INVOICE.DAT^" + h1 + "^" + h2 + "\r\n");
}

CheckedFiles UploadSite::Checked() const {
    StartupCheckState state;
    // Messages of the check are dropped. A failed check marks the test as failed but still returns
    // whatever state was recorded.
    EXPECT_TRUE(RunStartupCheck(state, [](const std::string&) {}));
    return state.Checked;
}

bool UploadSite::SecurityFileThere() const { return std::filesystem::exists(root().drive() / "INVCRC.dat"); }

bool UploadSite::InvoiceFilesThere() const {
    const bool invoice = std::filesystem::exists(root().drive() / "INVOICE.DAT");
    const bool scrambled = std::filesystem::exists(platform::DrivePath(scrambledName_));
    EXPECT_EQ(invoice, scrambled) << "the two invoice files go together";
    return invoice && scrambled;
}

// Requests before the first upload context, such as those of the sign-on, are skipped. From then
// on each request leaves a text, so an unexpected procedure or another context appears as BAD
// instead of going unnoticed. This relies on the fixture's keepMessages option.
std::vector<std::string> UploadSite::ReceivedCalls() {
    const auto& pad = ScrambleTable::BuiltIn();
    std::vector<std::string> calls;
    bool started = false;
    for (const std::string& raw : standin_.server().ReceivedMessages()) {
        const standin::Message m = standin::ParseMessage(raw);
        if (m.kind != standin::Message::Kind::Request) continue;
        if (m.procedure == "NQM CREATE CONTEXT") {
            // An upload context request without parameters gives no option; once started it shows
            // as "BAD context ?".
            const auto option = m.params.empty() ? std::nullopt : standin::Unscramble(pad, m.params[0].value);
            if (option && *option == "KRT GUI UPLOAD") {
                started = true;
                calls.push_back("context");
            } else if (started) {
                calls.push_back("BAD context " + option.value_or("?"));
            }
        } else if (started && m.procedure == "KRT UPLOAD") {
            if (m.params.size() != 1 || m.params[0].kind != '2') calls.push_back("BAD not one list parameter");
            else calls.push_back(DescribeList(m.params[0].entries, scrambled_));
        } else if (started) {
            calls.push_back("BAD " + std::string(m.procedure));
        }
    }
    return calls;
}

std::vector<standin::UploadRow> UploadSite::Uploads() {
    return standin_.server().record().Uploads();
}

std::vector<std::string> UploadSite::RecordedLines() {
    const auto uploads = Uploads();
    std::vector<std::string> lines;
    if (uploads.empty()) return lines;
    std::int64_t expected = 0;
    // Reads only the most recent upload, and expects its line numbers to run 0, 1, 2 in the order
    // returned.
    for (auto& [number, line] : standin_.server().record().Lines(uploads.back().id)) {
        EXPECT_EQ(number, expected++) << "line numbers without a gap";
        lines.push_back(line);
    }
    return lines;
}

int DeadPort() {
    namespace net = platform::net;
    net::SocketHandle s = net::CreateStreamSocket();
    // Port 0 lets the system pick a free port, which must be read back before the socket closes.
    // As the socket never listens, a connection to the port finds no one there.
    net::Bind(s, {net::kLoopback, 0});
    const int port = net::LocalEndpoint(s)->port;
    net::CloseSocket(s);
    return port;
}

}  // namespace testing_support
