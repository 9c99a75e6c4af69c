// tolvane-standin: the stand-in M server, run from one command.
#include "platform/command_line.h"
#include "server/StandinServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>

namespace {

void Usage(std::ostream& out = std::cerr) {
    out << "usage: tolvane-standin [--port N] [--address A.B.C.D] [--scenario FILE] [--database FILE]\n"
                 "                       [--max-sessions N] [--idle-seconds N] [--handshake-seconds N]\n"
                 "       tolvane-standin --help | --version\n"
                 "  --port N           port to listen on (default 9200; 0 lets the system choose)\n"
                 "  --address A        address to listen on (default 127.0.0.1)\n"
                 "  --scenario FILE    users, texts and faults (default: built-in defaults, no users)\n"
                 "  --database FILE    SQLite record of what arrived (default standin.db)\n"
                 "  --max-sessions N   sessions served at once; more are told the server is busy (default 32)\n"
                 "  --idle-seconds N   a session silent this long is ended (default: the scenario's time-out)\n"
                 "  --handshake-seconds N\n"
                 "                     a connection must send its whole handshake this soon (default 5)\n"
                 "Prints the port it listens on; stops on SIGINT or SIGTERM.\n";
}

// A whole number from `min` to `max`, or nothing.
std::optional<long> Whole(const std::string& v, long min, long max) {
    char* end = nullptr;
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end || errno || n < min || n > max || !(v[0] >= '0' && v[0] <= '9')) return std::nullopt;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    standin::ServerOptions options;
    options.listen.port = 9200;
    std::string scenarioFile;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--port") {
            std::string v = value();
            auto port = Whole(v, 0, 65535);
            if (!port) {
                std::cerr << "tolvane-standin: \"" << v << "\" is not a port number\n";
                return 2;
            }
            options.listen.port = static_cast<std::uint16_t>(*port);
        } else if (a == "--max-sessions" || a == "--idle-seconds" || a == "--handshake-seconds") {
            const bool sessions = a == "--max-sessions", handshake = a == "--handshake-seconds";
            const long most = sessions ? 10000 : handshake ? 600 : 86400;
            std::string v = value();
            auto n = Whole(v, 1, most);
            if (!n) {
                std::cerr << "tolvane-standin: " << a << " takes a whole number from 1 to " << most << ", not \""
                          << v << "\"\n";
                return 2;
            }
            if (sessions) options.maxSessions = static_cast<int>(*n);
            else if (handshake) options.handshakeLimit = std::chrono::seconds(*n);
            else options.idleLimit = std::chrono::seconds(*n);
        } else if (a == "--address") {
            auto address = platform::net::ParseDotted(value());
            if (!address) {
                std::cerr << "tolvane-standin: the address must be dotted (a.b.c.d)\n";
                return 2;
            }
            options.listen.address = *address;
        } else if (a == "--scenario") {
            scenarioFile = value();
        } else if (a == "--database") {
            options.database = value();
        } else if (a == "--help" || a == "-h") {
            Usage(std::cout);
            return 0;
        } else if (a == "--version") {
            std::cout << platform::VersionLine("tolvane-standin");
            return 0;
        } else {
            Usage();
            return 2;
        }
    }

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        standin::Scenario scenario = scenarioFile.empty() ? standin::Scenario{} : standin::Scenario::Load(scenarioFile);
        options.log = [](const std::string& line) {
            // One write per line, so lines of sessions side by side never interleave.
            std::cout << line + "\n" << std::flush;
        };
        standin::StandinServer server(std::move(scenario), options);
        server.Start();
        std::cout << "tolvane-standin listening on " << platform::net::Dotted(options.listen.address) << " port "
                  << server.port() << std::endl;
        int sig = 0;
        sigwait(&stopSignals, &sig);
        std::cout << "tolvane-standin stopping (" << (sig == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "tolvane-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
