// tolvane-net-peer: a Linux peer on 127.0.0.1 for the Windows side's net tests
// under Wine. Prints "listening N" and "refusing N" (a port bound with nobody
// listening), then serves each connection by its first byte:
//   E  a 4-byte big-endian count, that many bytes, sent back unchanged
//   C  "closing", then an orderly close
//   R  a reset
//   S  silence until the other side closes
//   Q  the peer ends
// It ends by itself after ten minutes at the most.
#include "platform/net.h"

#include <cstdio>
#include <string>
#include <thread>

namespace {
namespace net = platform::net;
using namespace std::chrono_literals;

const auto kPeerLifetime = 10min;

void Serve(net::SocketHandle s, char command) {
    const net::Deadline limit = net::After(kPeerLifetime);
    switch (command) {
    case 'E': {
        unsigned char count[4];
        if (!net::ReceiveExact(s, reinterpret_cast<char*>(count), 4, limit)) break;
        std::string bytes((std::size_t{count[0]} << 24) | (count[1] << 16) | (count[2] << 8) | count[3], '\0');
        if (net::ReceiveExact(s, bytes.data(), bytes.size(), limit)) net::SendAll(s, bytes, limit);
        [[fallthrough]];
    }
    case 'S': {
        char drain[4096];
        while (net::Receive(s, drain, sizeof drain, limit) > 0) {
        }
        break;
    }
    case 'C': net::SendAll(s, "closing", limit); break;
    case 'R': net::SetAbortiveClose(s); break;
    }
    net::CloseSocket(s);
}

}  // namespace

int main() {
    const net::Deadline end = net::After(kPeerLifetime);
    const net::SocketHandle listener = net::CreateStreamSocket();
    const net::SocketHandle refusing = net::CreateStreamSocket();
    if (!net::Bind(listener, {net::kLoopback, 0}) || !net::Listen(listener, 8) ||
        !net::Bind(refusing, {net::kLoopback, 0})) {
        std::fprintf(stderr, "tolvane-net-peer: cannot listen on 127.0.0.1 (%d)\n", platform::LastSocketError());
        return 1;
    }
    std::printf("listening %u\nrefusing %u\n", net::LocalEndpoint(listener)->port, net::LocalEndpoint(refusing)->port);
    std::fflush(stdout);
    for (;;) {
        const net::SocketHandle s = net::Accept(listener, nullptr, end);
        if (s == net::kInvalidSocket) break;
        char command = 0;
        const bool heard = net::ReceiveExact(s, &command, 1, net::After(60s));
        if (heard && command == 'Q') break;
        if (!heard) {
            net::CloseSocket(s);
            continue;
        }
        std::thread(Serve, s, command).detach();
    }
    return 0;
}
