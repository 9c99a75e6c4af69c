// kavro-call: opens a session to a server, runs one remote procedure with
// literal parameters, prints the reply lines and says goodbye. A failure prints
// the client's error message and ends with status 1.
#include "platform/command_line.h"
#include "rpc/Rpckerr.h"
#include "rpc/Trpck.h"
#include "rpc/WSockc.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

void Usage(std::ostream& out) {
    out << "usage: kavro-call [--time-limit SECONDS] [--debug] [--version V] HOST PORT PROCEDURE [LITERAL ...]\n"
           "       kavro-call --help | --program-version\n"
           "  --time-limit S     call time limit in seconds (default 30)\n"
           "  --debug            debug mode: no time limit; shows the address and port for a hand-started job\n"
           "  --version V        the procedure's version (default 0)\n"
           "  --program-version  this program's own version\n"
           "Exit status: 0 the call was made; 1 it failed (the error is printed); 2 wrong arguments.\n"
           "Example: kavro-call localhost 9200 \"QLN SIGNON SETUP\"\n";
}

bool Number(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && out >= low && out <= high;
}

// Reply lines end at a carriage return, a line feed or the pair, as the client reads them.
std::vector<std::string> ReplyLines(const std::string& reply) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < reply.size()) {
        std::size_t end = reply.find_first_of("\r\n", start);
        if (end == std::string::npos) end = reply.size();
        lines.push_back(reply.substr(start, end - start));
        start = end + (reply.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    long timeLimit = 30;
    bool debug = false;
    std::string version = "0";
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        } else if (a == "--program-version") {
            std::cout << platform::VersionLine("kavro-call");
            return 0;
        } else if (a == "--debug") {
            debug = true;
        } else if ((a == "--time-limit" || a == "--version") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--version") {
                version = v;
            } else if (!Number(v, 1, 86400, timeLimit)) {
                std::cerr << "kavro-call: the time limit is a number of seconds from 1 to 86400\n";
                return 2;
            }
        } else if (a.rfind("--", 0) == 0 && args.size() < 3) {
            Usage(std::cerr);
            return 2;
        } else {
            args.push_back(a);
        }
    }
    long port = 0;
    if (args.size() < 3) {
        Usage(std::cerr);
        return 2;
    }
    if (!Number(args[1], 1, 65535, port)) {
        std::cerr << "kavro-call: \"" << args[1] << "\" is not a port number\n";
        return 2;
    }

    TSocket socket = 0;
    try {
        socket = OpenSession(debug, args[0], static_cast<int>(port), static_cast<int>(timeLimit));
        TParams params;
        for (std::size_t i = 3; i < args.size(); ++i) {
            TParamRecord& p = params.Item(static_cast<int>(i - 3));
            p.SetKind(pkLiteral);
            p.SetValue(args[i]);
        }
        std::string first;
        std::string reply = SendRequest(socket, args[2], version, static_cast<int>(timeLimit), &params, &first);
        if (!first.empty()) std::cerr << "Server message: " << first << "\n";
        for (const auto& line : ReplyLines(reply)) std::cout << line << "\n";
        CloseSession(socket);
    } catch (const EKavroError& e) {
        CloseSession(socket);
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
