// A server gone wrong, for the tests of the reply bound.
#pragma once

#include "platform/net.h"
#include "server/Wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace testing_support {

// A peer that answers the handshake, calls back and then answers the first call
// with reply data that goes on far past any reply: `floodBytes` of it, and only
// then the end byte. It counts what it got out before the client cut it off.
class FloodingPeer {
public:
    explicit FloodingPeer(std::size_t floodBytes) : floodBytes_(floodBytes) {
        namespace net = platform::net;
        listener_ = net::CreateStreamSocket();
        EXPECT_TRUE(net::Bind(listener_, {net::kLoopback, 0}));
        EXPECT_TRUE(net::Listen(listener_, 1));
        port_ = net::LocalEndpoint(listener_)->port;
        thread_ = std::thread([this] { Serve(); });
    }
    ~FloodingPeer() {
        Finish();
        platform::net::CloseSocket(listener_);
    }
    int port() const { return port_; }
    // Waits for the peer to finish; true when it sent the whole flood and its end byte.
    bool SentWhole() {
        Finish();
        return sentWhole_;
    }
    std::size_t sent() {
        Finish();
        return sent_;
    }

private:
    static std::optional<std::string> ReadMessage(platform::net::SocketHandle s, const platform::net::Deadline& by) {
        char head[10];
        if (!platform::net::ReceiveExact(s, head, sizeof head, by)) return std::nullopt;
        std::string message(head, sizeof head);
        message.resize(sizeof head + std::stoul(message.substr(5, 5)));
        if (!platform::net::ReceiveExact(s, message.data() + sizeof head, message.size() - sizeof head, by))
            return std::nullopt;
        return message;
    }
    void Finish() {
        if (thread_.joinable()) thread_.join();
    }
    void Serve() {
        namespace net = platform::net;
        // Only a hang reaches this.
        const net::Deadline by = net::After(std::chrono::minutes(2));
        platform::net::SocketHandle first = net::Accept(listener_, nullptr, by);
        auto hello = ReadMessage(first, by);
        ASSERT_TRUE(hello);
        const int clientPort = standin::ParseMessage(*hello).clientPort;
        ASSERT_TRUE(net::SendAll(first, std::string("\0\0accept\x04", 9), by));
        platform::net::SocketHandle back = net::CreateStreamSocket();
        ASSERT_TRUE(net::Connect(back, {net::kLoopback, static_cast<std::uint16_t>(clientPort)}));
        ASSERT_TRUE(ReadMessage(back, by));
        std::string chunk(1 << 20, 'x');
        chunk[0] = '\0';  // the two empty segments
        chunk[1] = '\0';
        bool ok = true;
        for (std::size_t left = floodBytes_ + 2; ok && left > 0;) {
            const std::size_t n = std::min(left, chunk.size());
            ok = net::SendAll(back, std::string_view(chunk).substr(0, n), by);
            if (ok) sent_ += n;
            left -= n;
            chunk[0] = chunk[1] = 'x';
        }
        sentWhole_ = ok && net::SendAll(back, "\x04", by);
        net::CloseSocket(back);
        net::CloseSocket(first);
    }

    std::size_t floodBytes_;
    platform::net::SocketHandle listener_;
    int port_ = 0;
    std::thread thread_;
    std::size_t sent_ = 0;
    bool sentWhole_ = false;
};

}  // namespace testing_support
