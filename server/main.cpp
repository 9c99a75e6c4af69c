// tolvane-standin: the stand-in M server, run from one command.
#include "platform/command_line.h"
#include "server/StandinServer.h"
#include "shared/Names.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>

namespace {

// The defaults in this text are typed by hand. The port's real one is set in main from
// kDefaultListenerPort, so a change there must be repeated here.
const char* const kUsage =
    "usage: tolvane-standin [--port N] [--address A.B.C.D] [--scenario FILE] [--database FILE]\n"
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
    "A value may also follow its option after an equals sign (--port=9300).\n"
    "Prints the port it listens on; stops on SIGINT or SIGTERM.\n";

// A whole number from `min` to `max`, or nothing.
std::optional<long> Whole(const std::string& v, long min, long max) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would make a good number look out of range.
    errno = 0;
    long n = std::strtol(v.c_str(), &end, 10);
    // strtol would accept leading spaces and a sign, so the first character must be a digit: "+80"
    // is refused. "80x" fails because end stops at the x, and a number too large for long fails
    // through errno.
    if (v.empty() || *end || errno || n < min || n > max || !(v[0] >= '0' && v[0] <= '9')) return std::nullopt;
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    standin::ServerOptions options;
    options.listen.port = kDefaultListenerPort;
    std::string scenarioFile;
    platform::ParsedCommandLine parsed;
    if (auto status = platform::ReadCommandLine(argc, argv, {"tolvane-standin", kUsage, 2},
                                                {{"--port", true},
                                                 {"--address", true},
                                                 {"--scenario", true},
                                                 {"--database", true},
                                                 {"--max-sessions", true},
                                                 {"--idle-seconds", true},
                                                 {"--handshake-seconds", true}},
                                                parsed))
        return *status;
    auto refuse = [](const std::string& problem) { return platform::RefuseArgument("tolvane-standin", problem, 2); };
    // Each branch overwrites its setting, so if an option occurs twice in the list the later value
    // stands.
    for (const platform::Argument& a : parsed.arguments) {
        const std::string& v = a.value;
        if (a.Is("--port")) {
            // Zero passes as the request for a system-chosen port, and the upper limit means the
            // cast to 16 bits below loses nothing.
            auto port = Whole(v, 0, 65535);
            if (!port) return refuse("\"" + v + "\" is not a port number");
            options.listen.port = static_cast<std::uint16_t>(*port);
        } else if (a.Is("--max-sessions") || a.Is("--idle-seconds") || a.Is("--handshake-seconds")) {
            const bool sessions = a.Is("--max-sessions"), handshake = a.Is("--handshake-seconds");
            // The three options share one check and differ in their upper limit; 86400 idle
            // seconds are one day. The lower limit of 1 means zero is refused, not taken as "no
            // limit".
            const long most = sessions ? 10000 : handshake ? 600 : 86400;
            auto n = Whole(v, 1, most);
            if (!n)
                return refuse(std::string(a.option) + " takes a whole number from 1 to " + std::to_string(most) +
                              ", not \"" + v + "\"");
            if (sessions) options.maxSessions = static_cast<int>(*n);
            else if (handshake) options.handshakeLimit = std::chrono::seconds(*n);
            else options.idleLimit = std::chrono::seconds(*n);
        } else if (a.Is("--address")) {
            auto address = platform::net::ParseDotted(v);
            if (!address) return refuse("the address must be dotted (a.b.c.d)");
            options.listen.address = *address;
        } else if (a.Is("--scenario")) {
            // Only the name is kept. Loading waits for the try block, so a scenario that throws a
            // standard exception ends with status 1, not as a refused argument.
            scenarioFile = v;
        } else if (a.Is("--database")) {
            options.database = v;
        } else {
            return refuse("extra operand '" + v + "'");
        }
    }

    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit the mask of their creator, so this must come before the server is built
    // and started. Unblocked, either signal would by default kill the process before Stop could
    // run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        standin::Scenario scenario = scenarioFile.empty() ? standin::Scenario{} : standin::Scenario::Load(scenarioFile);
        options.log = [](const std::string& line) {
            // One write per line, so lines of sessions side by side never interleave.
            std::cout << line + "\n" << std::flush;
        };
        standin::StandinServer server(std::move(scenario), options);
        server.Start();
        // The port is asked of the server after Start because options may hold 0. The flush lets a
        // program reading through a pipe see the line at once.
        std::cout << "tolvane-standin listening on " << platform::net::Dotted(options.listen.address) << " port "
                  << server.port() << std::endl;
        int sig = 0;
        // A stop signal that arrived after the mask was set is still pending and is taken here at
        // once, so none is lost during start-up.
        sigwait(&stopSignals, &sig);
        std::cout << "tolvane-standin stopping (" << (sig == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "tolvane-standin: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
