// tolvane-standin-control: stand-in servers on 127.0.0.1 made to order for the
// Windows side's transport tests under Wine, which cannot start Linux programs.
// Prints "control N"; each connection to N is one stand-in, ended when it closes.
// Every message both ways is a 4-byte big-endian length and that many bytes.
//   first: the scenario's text          answer: the stand-in's port
//   "messages"                          answer: their count, then each as it came
//   "await TEXT"                        answer: "yes" once a log line holds TEXT,
//                                       "no" after half a minute
//   "count TEXT"                        answer: how many log lines hold TEXT now
//   "release"                           answer: "ok" once delayed replies go out
//   "served"                            answer: the sessions served
// It ends by itself after ten minutes at the most.
#include "platform/net.h"
#include "server/StandinServer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace net = platform::net;
using namespace std::chrono_literals;

const auto kLifetime = 10min;

std::optional<std::string> Read(net::SocketHandle s, const net::Deadline& limit) {
    unsigned char n[4];
    if (!net::ReceiveExact(s, reinterpret_cast<char*>(n), 4, limit)) return std::nullopt;
    std::string text((std::size_t{n[0]} << 24) | (n[1] << 16) | (n[2] << 8) | n[3], '\0');
    if (!net::ReceiveExact(s, text.data(), text.size(), limit)) return std::nullopt;
    return text;
}

bool Write(net::SocketHandle s, const std::string& text, const net::Deadline& limit) {
    const auto n = static_cast<std::uint32_t>(text.size());
    const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return net::SendAll(s, std::string(head, 4) + text, limit);
}

struct Log {
    std::mutex lock;
    std::condition_variable grew;
    std::vector<std::string> lines;
};

void Serve(net::SocketHandle s, std::filesystem::path folder) {
    const net::Deadline limit = net::After(kLifetime);
    Log log;
    try {
        const auto scenario = Read(s, limit);
        if (!scenario) throw std::runtime_error("no scenario");
        standin::ServerOptions options;
        std::filesystem::create_directories(folder);
        options.database = folder / "standin.db";
        options.keepMessages = true;
        options.log = [&log](const std::string& line) {
            const std::scoped_lock hold(log.lock);
            log.lines.push_back(line);
            log.grew.notify_all();
        };
        standin::StandinServer server(standin::Scenario::Parse(*scenario), options);
        server.Start();
        if (!Write(s, std::to_string(server.port()), limit)) throw std::runtime_error("gone");
        while (const auto asked = Read(s, limit)) {
            std::string answer;
            if (*asked == "messages") {
                const auto got = server.ReceivedMessages();
                if (!Write(s, std::to_string(got.size()), limit)) break;
                for (const auto& m : got) Write(s, m, limit);
                continue;
            } else if (asked->rfind("await ", 0) == 0) {
                const std::string part = asked->substr(6);
                std::unique_lock hold(log.lock);
                const bool seen = log.grew.wait_for(hold, 30s, [&] {
                    for (const auto& l : log.lines)
                        if (l.find(part) != std::string::npos) return true;
                    return false;
                });
                answer = seen ? "yes" : "no";
            } else if (asked->rfind("count ", 0) == 0) {
                const std::string part = asked->substr(6);
                const std::scoped_lock hold(log.lock);
                answer = std::to_string(std::count_if(log.lines.begin(), log.lines.end(),
                                                      [&](const std::string& l) { return l.find(part) != std::string::npos; }));
            } else if (*asked == "release") {
                server.ReleaseDelayedReplies();
                answer = "ok";
            } else if (*asked == "served") {
                answer = std::to_string(server.SessionsServed());
            } else {
                answer = "unknown: " + *asked;
            }
            if (!Write(s, answer, limit)) break;
        }
        server.Stop();
    } catch (const std::exception& e) {
        Write(s, std::string("failed: ") + e.what(), limit);
    }
    net::CloseSocket(s);
}

}  // namespace

int main() {
    const net::Deadline end = net::After(kLifetime);
    const net::SocketHandle listener = net::CreateStreamSocket();
    if (!net::Bind(listener, {net::kLoopback, 0}) || !net::Listen(listener, 8)) {
        std::fprintf(stderr, "tolvane-standin-control: cannot listen on 127.0.0.1 (%d)\n", platform::LastSocketError());
        return 1;
    }
    const auto folder = std::filesystem::temp_directory_path() /
                        ("tolvane-standin-control-" + std::to_string(net::LocalEndpoint(listener)->port));
    std::printf("control %u\n", net::LocalEndpoint(listener)->port);
    std::fflush(stdout);
    std::vector<std::thread> served;
    for (int n = 0;; ++n) {
        const net::SocketHandle s = net::Accept(listener, nullptr, end);
        if (s == net::kInvalidSocket) break;
        served.emplace_back(Serve, s, folder / std::to_string(n));
    }
    for (auto& t : served) t.join();
    std::filesystem::remove_all(folder);
    return 0;
}
