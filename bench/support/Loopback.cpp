/*
 * Plays both ends of one loopback connection: the client on the benchmark's thread, the peer on a
 * thread of its own. No length is sent, so the two keep in step only by walking `sizes` in the
 * same order.
 */
#include "Loopback.h"

#include "platform/net.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <thread>

namespace bench_support {

namespace net = platform::net;

void BareRoundTrips(benchmark::State& state, const std::vector<std::size_t>& sizes, std::size_t replyBytes) {
    net::SocketHandle listener = net::CreateStreamSocket();
    net::Bind(listener, {net::kLoopback, 0});
    net::Listen(listener, 1);
    // Port 0 above lets the system choose a free port; the client needs the number it chose.
    const auto port = net::LocalEndpoint(listener)->port;
    const std::size_t largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    // The peer knows the sizes in advance: it reads each request whole, then answers.
    std::thread peer([&] {
        net::SocketHandle c = net::Accept(listener, nullptr, std::nullopt);
        std::string in(largest, '\0'), out(replyBytes, '\4');
        // With no sizes the loop must not start: nothing inside could clear `going`.
        for (bool going = !sizes.empty(); going;)
            for (std::size_t size : sizes)
                if (!(going = net::ReceiveExact(c, in.data(), size, std::nullopt) && net::SendAll(c, out, std::nullopt)))
                    break;
        net::CloseSocket(c);
    });
    net::SocketHandle s = net::CreateStreamSocket();
    net::Connect(s, {net::kLoopback, port});
    const std::string out(largest, 'x');
    std::string in(replyBytes, '\0');
    for (auto _ : state) {
        for (std::size_t size : sizes) {
            net::SendAll(s, std::string_view(out).substr(0, size), std::nullopt);
            net::ReceiveExact(s, in.data(), replyBytes, std::nullopt);
        }
    }
    // The peer leaves its loop only when a receive or send fails, so this close has to come before
    // the join.
    net::CloseSocket(s);
    peer.join();
    net::CloseSocket(listener);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::accumulate(sizes.begin(), sizes.end(), std::size_t{0})));
}

}  // namespace bench_support
