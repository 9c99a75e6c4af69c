// kavro-call: opens a session to a server, runs one remote procedure with
// literal parameters (and a list parameter), prints the reply lines and says
// goodbye. With a codes file it signs on first, through the client component. A
// failure prints the client's error message and ends with status 1.
#include "SignOnCall.h"

#include "platform/command_line.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"
#include "shared/ReplyLines.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Gathers the connection details and the sign-on options from the command line, then takes one of
// two paths. With a codes file, the whole call goes to RunSignedOn, whose result becomes the exit
// status. Without one, main opens the session itself, sends a single request, prints the reply and
// closes the session. Both paths start after the argument checks, so a refusal with status 2 comes
// before a session is opened.
const char* const kUsage =
    "usage: kavro-call [--time-limit SECONDS] [--debug] [--version V] [--list SUBSCRIPT=VALUE ...]\n"
    "                  [--access-code-file FILE [--context NAME] [--division CODE]]\n"
    "                  HOST PORT PROCEDURE [LITERAL ...]\n"
    "       kavro-call --help | --program-version\n"
    "  --time-limit S  call time limit in seconds (default 30; with sign-on at least 30)\n"
    "  --debug         debug mode: no time limit; shows the address and port for a hand-started job\n"
    "  --version V     the procedure's version (default 0)\n"
    "  --list S=V      an entry of a list parameter sent after the literals (repeatable)\n"
    "  --access-code-file FILE\n"
    "                  sign on first with the access code (line 1) and verify code (line 2) in FILE,\n"
    "                  which only its owner may read (chmod 600); codes are never taken from the\n"
    "                  command line and never printed; a file others may read is refused (status 2)\n"
    "  --context NAME  with sign-on: the application context of the call\n"
    "  --division CODE with sign-on: the division, for a user who has divisions\n"
    "  --program-version  this program's own version\n"
    "A value may also follow its option after an equals sign (--time-limit=60).\n"
    "Exit status: 0 the call was made; 1 it failed (the error is printed); 2 wrong arguments.\n"
    "Examples: kavro-call localhost 9200 \"QLN SIGNON SETUP\"\n"
    "          kavro-call --access-code-file ~/.kavro-codes --context \"KRT GUI UPLOAD\" --division 500 --list 0=KEY \\\n"
    "                     localhost 9200 \"KRT UPLOAD\"\n";

// strtol stops at the first character it cannot use, so requiring the terminator there refuses
// "30s". Empty text needs its own test, because strtol then also stops at the terminator and gives
// 0. A number too large for long comes back as the largest long, which the range check refuses.
// The result is stored even when the check fails, so callers must not use it after false.
bool Number(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

}  // namespace

int main(int argc, char** argv) {
    long timeLimit = 30;
    bool debug = false;
    std::string version = "0";
    std::vector<std::string> args;
    SignOnOptions signOn;
    // What follows HOST PORT PROCEDURE is literals, but for the options named.
    platform::ParsedCommandLine parsed;
    if (auto status = platform::ReadCommandLine(argc, argv, {"kavro-call", kUsage, 2, "--program-version"},
                                                {{"--time-limit", true},
                                                 {"--debug"},
                                                 {"--version", true},
                                                 {"--list", true},
                                                 {"--access-code-file", true},
                                                 {"--context", true},
                                                 {"--division", true}},
                                                parsed, {3, true}))
        return *status;
    auto refuse = [](const std::string& problem) { return platform::RefuseArgument("kavro-call", problem, 2); };
    for (const platform::Argument& a : parsed.arguments) {
        const std::string option(a.option);
        if (a.IsOperand()) {
            // Operands keep their order: args[0] is the host, args[1] the port, args[2] the
            // procedure, and the literals start at index 3.
            args.push_back(a.value);
        } else if (a.Is("--debug")) {
            debug = true;
        } else if (a.Is("--version")) {
            version = a.value;
        } else if (a.Is("--time-limit")) {
            if (!Number(a.value, 1, 86400, timeLimit))
                return refuse("the time limit is a number of seconds from 1 to 86400");
        } else if (std::string error; !signOn.Take(option, a.value, error)) {
            // Options not matched above, --list among them, end up at Take, which supplies the
            // error text when it turns one down.
            return refuse(error);
        }
    }
    long port = 0;
    // This must come before args[1] and args[2] are read. It also keeps args.begin() + 3 valid
    // below: with exactly three operands that is the end, and the list of literals is empty.
    if (args.size() < 3) return refuse("missing operand: the call is HOST PORT PROCEDURE [LITERAL ...]");
    if (!Number(args[1], 1, 65535, port)) return refuse("\"" + args[1] + "\" is not a port number");
    // Done after the loop because options may come in any order, so they can be judged together
    // only once the last has been taken.
    if (std::string error = signOn.Check(); !error.empty()) return refuse(error);
    if (!signOn.codesFile.empty()) {
        return RunSignedOn({args[0], static_cast<int>(port), args[2], {args.begin() + 3, args.end()},
                            static_cast<int>(timeLimit), debug, version},
                           signOn);
    }

    // Declared outside the try block so that the handler can pass it to CloseSession; if
    // OpenSession throws, it is still 0 there.
    rpc::TSocket socket = 0;
    try {
        socket = rpc::OpenSession(debug, args[0], static_cast<int>(port), static_cast<int>(timeLimit));
        rpc::TParams params;
        FillParams(params, {args.begin() + 3, args.end()}, signOn.list);
        std::string first;
        std::string reply = rpc::SendRequest(socket, args[2], version, static_cast<int>(timeLimit), &params, &first);
        // The server's message goes to stderr, so output piped from stdout holds the reply lines
        // alone.
        if (!first.empty()) std::cerr << "Server message: " << first << "\n";
        for (const auto& line : SplitReplyLines(reply)) std::cout << line << "\n";
        rpc::CloseSession(socket);
    } catch (const rpc::EKavroError& e) {
        rpc::CloseSession(socket);
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
