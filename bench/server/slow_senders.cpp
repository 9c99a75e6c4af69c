// standin_slow_senders: connections that send their handshake one byte at a time,
// against a stand-in on this machine, for the soak beside a real upload
// (bench/server/slow-senders-soak). Each sender connects, sends one byte of a
// handshake every pace, and connects again as soon as the server closes the
// connection or answers it; all stop by themselves when the time is up.
//
//   standin_slow_senders PORT [--senders N] [--seconds N] [--pace-ms N]
//
// Prints how many connections were made, how they ended and how long the server
// let them stay.
#include "platform/net.h"
#include "rpc/WSockc.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace rpc;

namespace {

namespace net = platform::net;
using namespace std::chrono_literals;

struct Totals {
    std::mutex mutex;
    long connections = 0, closed = 0, answered = 0, unfinished = 0, refusedConnect = 0;
    long bytes = 0;
    std::vector<double> heldSeconds;  // from connect to the server's close or answer
};

std::string SlowHandshake() {
    // Names port 1, so that a handshake that did get in whole is called back nowhere.
    const std::string body = PackVersion("1.124") + PackField("TCPconnect^127.0.0.1^1^SLOW^", 5);
    return "{NQM}" + PackField(body, 5).substr(0, 5) + body;
}

void Sender(std::uint16_t port, net::Clock::time_point end, std::chrono::milliseconds pace, Totals& totals) {
    const std::string hello = SlowHandshake();
    while (net::Clock::now() < end) {
        net::SocketHandle s = net::CreateStreamSocket();
        if (s == net::kInvalidSocket || !net::Connect(s, {net::kLoopback, port})) {
            net::CloseSocket(s);
            std::lock_guard lock(totals.mutex);
            ++totals.refusedConnect;
            std::this_thread::sleep_for(10ms);  // pacing a retry, not synchronising
            continue;
        }
        const auto started = net::Clock::now();
        std::size_t sent = 0;
        enum { Unfinished, Closed, Answered } how = Unfinished;
        while (net::Clock::now() < end) {
            if (sent < hello.size()) {
                if (!net::SendAll(s, std::string_view(hello).substr(sent, 1), std::min(net::Clock::now() + pace, end))) {
                    how = Closed;
                    break;
                }
                ++sent;
            }
            if (net::WaitReadable(s, std::min(net::Clock::now() + pace, end))) {
                char block[512];
                const long n = net::Receive(s, block, sizeof block, net::Clock::now());
                how = n > 0 ? Answered : Closed;
                break;
            }
        }
        const double held = std::chrono::duration<double>(net::Clock::now() - started).count();
        net::CloseSocket(s);
        std::lock_guard lock(totals.mutex);
        ++totals.connections;
        totals.bytes += static_cast<long>(sent);
        if (how == Unfinished) {
            ++totals.unfinished;
        } else {
            (how == Closed ? totals.closed : totals.answered)++;
            totals.heldSeconds.push_back(held);
        }
    }
}

long Number(const char* text, long most) {
    char* rest = nullptr;
    const long n = std::strtol(text, &rest, 10);
    if (*text == '\0' || *rest != '\0' || n < 1 || n > most) {
        std::fprintf(stderr, "standin_slow_senders: \"%s\" is not a whole number from 1 to %ld\n", text, most);
        std::exit(2);
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: standin_slow_senders PORT [--senders N] [--seconds N] [--pace-ms N]\n");
        return 2;
    }
    const auto port = static_cast<std::uint16_t>(Number(argv[1], 65535));
    long senders = 40, seconds = 60, paceMs = 2000;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--senders") senders = Number(argv[i + 1], 1000);
        else if (a == "--seconds") seconds = Number(argv[i + 1], 3600);
        else if (a == "--pace-ms") paceMs = Number(argv[i + 1], 60000);
        else {
            std::fprintf(stderr, "standin_slow_senders: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    Totals totals;
    const auto end = net::Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (long i = 0; i < senders; ++i)
        threads.emplace_back(Sender, port, end, std::chrono::milliseconds(paceMs), std::ref(totals));
    for (auto& t : threads) t.join();

    auto& held = totals.heldSeconds;
    std::sort(held.begin(), held.end());
    auto at = [&](double q) { return held.empty() ? 0.0 : held[static_cast<std::size_t>(q * (held.size() - 1))]; };
    std::printf("%ld slow senders for %ld s, one byte every %ld ms: %ld connections (%ld bytes sent); "
                "the server closed %ld, answered %ld, %ld still open at the end; %ld connects failed\n",
                senders, seconds, paceMs, totals.connections, totals.bytes, totals.closed, totals.answered,
                totals.unfinished, totals.refusedConnect);
    std::printf("time from connect to the server's close or answer: median %.2f s, 90%% %.2f s, most %.2f s\n",
                at(0.5), at(0.9), held.empty() ? 0.0 : held.back());
    return 0;
}
