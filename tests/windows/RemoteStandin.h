// A stand-in server made to order by the Linux build's tolvane-standin-control,
// whose port the test script passes in TOLVANE_STANDIN_CONTROL_PORT: the Windows
// side's tests reach it as the Linux ones reach theirs in process. Ended when
// this goes.
#pragma once

#include "platform/net.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

class RemoteStandin {
public:
    explicit RemoteStandin(const std::string& scenario = "") {
        const char* control = std::getenv("TOLVANE_STANDIN_CONTROL_PORT");
        if (!control) throw std::runtime_error("no TOLVANE_STANDIN_CONTROL_PORT: run through linux_peers_test.sh");
        s_ = platform::net::CreateStreamSocket();
        if (!platform::net::Connect(s_, {platform::net::kLoopback, static_cast<std::uint16_t>(std::atoi(control))},
                                    platform::net::After(std::chrono::seconds(30))))
            throw std::runtime_error("cannot reach tolvane-standin-control");
        const std::string port = Ask(scenario);
        port_ = std::atoi(port.c_str());
        if (port_ <= 0) throw std::runtime_error("no stand-in: " + port);
    }
    ~RemoteStandin() { platform::net::CloseSocket(s_); }
    RemoteStandin(const RemoteStandin&) = delete;
    RemoteStandin& operator=(const RemoteStandin&) = delete;

    int port() const { return port_; }
    // Whether a line of its log holds `part`, waiting for it a while.
    bool AwaitLog(const std::string& part) { return Ask("await " + part) == "yes"; }
    // How many lines of its log hold `part` now.
    int CountLog(const std::string& part) { return std::atoi(Ask("count " + part).c_str()); }
    void ReleaseDelayedReplies() { Ask("release"); }
    int SessionsServed() { return std::atoi(Ask("served").c_str()); }
    std::vector<std::string> ReceivedMessages() {
        const int n = std::atoi(Ask("messages").c_str());
        std::vector<std::string> got;
        for (int i = 0; i < n; ++i) got.push_back(Read());
        return got;
    }

private:
    std::string Ask(const std::string& text) {
        const auto n = static_cast<std::uint32_t>(text.size());
        const char head[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
        if (!platform::net::SendAll(s_, std::string(head, 4) + text, Limit()))
            throw std::runtime_error("tolvane-standin-control is gone");
        return Read();
    }
    std::string Read() {
        unsigned char n[4];
        if (!platform::net::ReceiveExact(s_, reinterpret_cast<char*>(n), 4, Limit()))
            throw std::runtime_error("tolvane-standin-control is gone");
        std::string text((std::size_t{n[0]} << 24) | (n[1] << 16) | (n[2] << 8) | n[3], '\0');
        if (!platform::net::ReceiveExact(s_, text.data(), text.size(), Limit()))
            throw std::runtime_error("tolvane-standin-control is gone");
        return text;
    }
    static platform::net::Deadline Limit() { return platform::net::After(std::chrono::seconds(60)); }

    platform::net::SocketHandle s_ = platform::net::kInvalidSocket;
    int port_ = 0;
};

}  // namespace testing_support
